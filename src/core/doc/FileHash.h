#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The SHA-256 of a regular file's bytes in lower-case hex (what sha256sum prints), read in blocks;
// empty when the file cannot be read or is not a regular file.
std::string Sha256OfFile(const std::string& path);
// The same for a file already open for reading.
std::string Sha256OfDescriptor(int fd);
// The same for bytes in memory.
std::string Sha256OfBytes(std::string_view bytes);

} // namespace vantrel
