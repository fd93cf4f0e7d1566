#pragma once

#include <string>

namespace vantrel {

// The system's text for an errno value ("No such file or directory"). Safe on any thread, unlike
// strerror. Take errno into a local right after the failing call: building strings may change it.
std::string ErrnoText(int error);

} // namespace vantrel
