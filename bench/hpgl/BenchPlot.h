#pragma once

// The 8 MB plot file the reading benchmarks share, written once per run into a temporary folder.
#include "hpgl/HpglFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace vantrel::bench {

// A plot as a cutting program writes it: pen-up moves and pen-down runs of several coordinate
// pairs, a tool change every 500 runs and a page break every 20,000.
inline std::string MakePlot(std::size_t size)
{
    std::mt19937 random(1);
    std::uniform_int_distribution<int> coordinate(0, 400000);
    std::uniform_int_distribution<int> step(-2000, 2000);
    std::uniform_int_distribution<int> pairs(1, 40);
    std::uniform_int_distribution<int> pen(1, 9);
    std::string plot = "IN;SP1;";
    const std::string end = "PU;SP0;PG;";
    for (int run = 1;; ++run) {
        std::string part;
        if (run % 500 == 0)
            part += "SP" + std::to_string(pen(random)) + ";";
        if (run % 20000 == 0)
            part += "PG;";
        int x = coordinate(random);
        int y = coordinate(random);
        part += "PU" + std::to_string(x) + "," + std::to_string(y) + ";PD";
        for (int i = pairs(random); i > 0; --i) {
            x += step(random);
            y += step(random);
            part += std::to_string(x) + "," + std::to_string(y) + (i > 1 ? "," : ";");
        }
        if (plot.size() + part.size() + end.size() > size)
            break;
        plot += part;
    }
    return plot + end;
}

class PlotFile {
public:
    PlotFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_dir = pattern;
        m_path = (m_dir / "large.plt").string();
        const std::string plot = MakePlot(vantrel::kHpglMaxFileSize);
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
