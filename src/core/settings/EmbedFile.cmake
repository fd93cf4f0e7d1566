# cmake -DINPUT=<file> -DOUTPUT=<source> -DFUNCTION=<name> -P EmbedFile.cmake
# Writes a C++ source defining std::span<const uint8_t> vantrel::<name>() over the bytes of the
# file, so that the program carries the file without anything read at run time.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "(................................)" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// Generated at build time from ${name}; change that file, not this one.
#include <cstdint>
#include <span>

namespace vantrel {

namespace {
// One byte more than the file holds, so that an empty file still makes a valid array.
constexpr uint8_t kBytes[] = {
${bytes}0};
} // namespace

std::span<const uint8_t> ${FUNCTION}()
{
    return {kBytes, ${size}};
}

} // namespace vantrel
")
