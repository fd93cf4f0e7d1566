// Drawings written by the programs users have (scripts/make-reader-corpus makes them): each is read
// through the import door and compared with the geometry another program's reading of it gives
// (ezdxf for DXF, svgelements for SVG, a plain HP-GL reader for plot files). Every point of ours
// lies within 0.05 mm of the reference, and every point of the reference within 0.05 mm of ours,
// so nothing is moved, left out or added.
#include "TestFiles.h"

#include "doc/ImportDoor.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace vantrel;

namespace {

constexpr double kAllowedMm = 0.05;
constexpr double kCellMm = 1;

struct Xy {
    double x = 0, y = 0;
};
using Polylines = std::vector<std::vector<Xy>>;

double SegmentDistance(Xy p, Xy a, Xy b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The segments of some polylines by the cells of a grid they pass, for the nearest one to a point
// within the allowed distance.
class Segments {
public:
    explicit Segments(const Polylines& lines)
    {
        for (const auto& line : lines)
            for (std::size_t i = 0; i < line.size(); ++i) {
                const Xy a = line[i], b = line[std::min(i + 1, line.size() - 1)];
                for (long cx = Cell(std::min(a.x, b.x)); cx <= Cell(std::max(a.x, b.x)); ++cx)
                    for (long cy = Cell(std::min(a.y, b.y)); cy <= Cell(std::max(a.y, b.y)); ++cy)
                        m_cells[{cx, cy}].push_back({a, b});
            }
    }

    double Nearest(Xy p) const
    {
        double nearest = INFINITY;
        for (long cx = Cell(p.x - kAllowedMm); cx <= Cell(p.x + kAllowedMm); ++cx)
            for (long cy = Cell(p.y - kAllowedMm); cy <= Cell(p.y + kAllowedMm); ++cy)
                if (const auto found = m_cells.find({cx, cy}); found != m_cells.end())
                    for (const auto& [a, b] : found->second)
                        nearest = std::min(nearest, SegmentDistance(p, a, b));
        return nearest;
    }

private:
    static long Cell(double v) { return static_cast<long>(std::floor(v / kCellMm)); }
    std::map<std::pair<long, long>, std::vector<std::pair<Xy, Xy>>> m_cells;
};

Polylines ReadReference(const std::string& path)
{
    Polylines lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        std::istringstream numbers(text);
        auto& line = lines.emplace_back();
        for (Xy p; numbers >> p.x >> p.y;)
            line.push_back(p);
    }
    return lines;
}

// The farthest point of `from` from the lines of `to`, and where it is.
std::pair<double, Xy> Farthest(const Polylines& from, const Polylines& to)
{
    const Segments segments(to);
    std::pair<double, Xy> farthest{0, {}};
    for (const auto& line : from)
        for (const Xy p : line)
            if (const double d = segments.Nearest(p); d > farthest.first)
                farthest = {d, p};
    return farthest;
}

class ReaderCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(ReaderCorpus, GivesTheReferenceGeometry)
{
    CSettings settings;
    CSetDisp display;
    SetDefaults(settings, display);
    test::TempDir dir;
    settings.MakePathsIn(dir.Path().string());
    settings.WriteFontFiles();
    const std::string path = std::string(VANTREL_FORMATS_CORPUS) + "/" + GetParam();
    const ImportedPages read = ReadPlotFile(path, settings);
    ASSERT_EQ(read.result, kImportLoaded) << read.error;
    Polylines ours;
    for (const COnePage& page : read.pages)
        for (const CCurve& curve : page.m_Curves) {
            auto& line = ours.emplace_back();
            for (const Point p : curve.m_pPoints)
                line.push_back({p.x / double{kUnitsPerMm}, p.y / double{kUnitsPerMm}});
        }
    const Polylines reference = ReadReference(path + ".ref");
    ASSERT_FALSE(reference.empty());
    const auto [added, at] = Farthest(ours, reference);
    EXPECT_LE(added, kAllowedMm) << "a point of ours at " << at.x << ", " << at.y << " is off the drawing";
    const auto [missed, where] = Farthest(reference, ours);
    EXPECT_LE(missed, kAllowedMm) << "the drawing's point " << where.x << ", " << where.y << " is missed";
}

INSTANTIATE_TEST_SUITE_P(ProgramsUsersHave, ReaderCorpus,
                         ::testing::Values("inkscape.svg", "inkscape.plt", "inkscape.dxf", "ezdxf.dxf", "pstoedit.plt"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

} // namespace
