#pragma once

#include <string>

namespace vantrel {

inline constexpr int kOk = 0;
inline constexpr int kFailed = -1;

// The outcome of an operation whose failure the operator must be able to read: code 0 on
// success; on failure a negative code (the operation's own where callers tell failures apart,
// kFailed otherwise) and a message that names what failed and where (the file, the byte, the key).
struct [[nodiscard]] Result {
    int code = kOk;
    std::string message;

    bool ok() const { return code == kOk; }
    static Result Failure(std::string message, int code = kFailed) { return {code, std::move(message)}; }
};

} // namespace vantrel
