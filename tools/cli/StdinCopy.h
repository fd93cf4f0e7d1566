#pragma once

#include "base/Result.h"

#include <string>

namespace vantrel {

// Standard input copied whole into a file named "stdin" in a folder of its own, so that it goes
// through the import door as any file does (the door reads regular files only, some of them
// twice). The file and its folder are removed with the object.
class StdinCopy {
public:
    StdinCopy() = default;
    ~StdinCopy();
    StdinCopy(const StdinCopy&) = delete;
    StdinCopy& operator=(const StdinCopy&) = delete;

    // Copies standard input the first time; the copy's path after that.
    Result Make();
    const std::string& Path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

} // namespace vantrel
