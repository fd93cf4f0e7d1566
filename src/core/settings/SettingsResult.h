#pragma once

#include <string>

namespace vantrel {

// The outcome of a settings operation: on failure, `error` says what failed and on which file.
struct SettingsResult {
    bool ok = true;
    std::string error;

    static SettingsResult Failure(std::string what) { return {false, std::move(what)}; }
};

} // namespace vantrel
