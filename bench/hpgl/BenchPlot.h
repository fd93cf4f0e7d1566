/*
 * Generates a plot file in a fresh temporary folder at the first call of Plot(), whose later calls
 * return the same object.
 */
#pragma once

// The 8 MB plot file the reading benchmarks share, written once per run into a temporary folder.
#include "PlotGenerators.h"
#include "hpgl/HpglFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vantrel::bench {

class PlotFile {
public:
    PlotFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so m_dir is taken from pattern only afterwards.
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_dir = pattern;
        m_path = (m_dir / "large.plt").string();
        const std::string plot = vantrel::test::MakePlot(vantrel::kHpglMaxFileSize);
        // The temporary stream closes at the end of this statement, flushing the bytes before a
        // benchmark opens the path.
        std::ofstream(m_path, std::ios::binary).write(plot.data(), static_cast<std::streamsize>(plot.size()));
    }
    ~PlotFile() { std::filesystem::remove_all(m_dir); }
    const std::string& Path() const { return m_path; }

private:
    std::filesystem::path m_dir;
    std::string m_path;
};

inline const PlotFile& Plot()
{
    static const PlotFile file;
    return file;
}

} // namespace vantrel::bench
