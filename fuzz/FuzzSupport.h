#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

// What the fuzz targets share. Each target is one source that defines LLVMFuzzerTestOneInput:
// libFuzzer drives it here, and tests/fuzz_replay runs the same source over the kept corpus as
// an ordinary test, so an input that once broke a reader keeps being tried.
namespace vantrel::fuzz {

// Ends the run, naming the broken promise; libFuzzer keeps the input that broke it.
[[noreturn]] void Fail(const char* condition, const char* file, int line);

#define FUZZ_REQUIRE(condition) \
    ((condition) ? void() : ::vantrel::fuzz::Fail(#condition, __FILE__, __LINE__))

// A folder of this process for the files the readers take by path: on tmpfs when the machine has
// one, since every input is written out once or more. Removed when the process ends normally.
const std::filesystem::path& ScratchDir();

// Writes bytes to a file in the scratch folder, replacing it, and returns its full path.
std::string WriteScratchFile(const std::string& name, std::span<const uint8_t> bytes);

// Takes an input apart front to back. Whatever runs short gives what is left (or zero), so that
// every input means something.
class InputReader {
public:
    explicit InputReader(std::span<const uint8_t> bytes) : m_rest(bytes) {}

    uint8_t U8();
    uint16_t U16(); // little-endian
    std::span<const uint8_t> Take(std::size_t n);
    std::span<const uint8_t> Rest() const { return m_rest; }

private:
    std::span<const uint8_t> m_rest;
};

} // namespace vantrel::fuzz
