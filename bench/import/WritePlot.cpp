// Writes a generated plot file to standard output, for the import benchmark script:
//   write_plot plain           the benchmarks' plot, as large as a plot file may be
//   write_plot labels COUNT    COUNT labels of 50 characters
#include "PlotGenerators.h"
#include "hpgl/HpglFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int Usage()
{
    std::fputs("usage: write_plot plain | labels COUNT\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string plot;
    if (argc == 2 && std::string_view(argv[1]) == "plain") {
        plot = vantrel::test::MakePlot(vantrel::kHpglMaxFileSize);
    } else if (argc == 3 && std::string_view(argv[1]) == "labels") {
        const long count = std::strtol(argv[2], nullptr, 10);
        if (count <= 0 || count > 1000000)
            return Usage();
        plot = vantrel::test::MakeLabelPlot(static_cast<int>(count));
    } else {
        return Usage();
    }
    return std::fwrite(plot.data(), 1, plot.size(), stdout) == plot.size() ? 0 : 1;
}
