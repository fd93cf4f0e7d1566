/*
 * Builds plot text from random numbers with a fixed seed. MakePlot adds whole pen runs until the
 * next one would pass the size limit, and MakeLabelPlot sets labels on a grid of ten columns.
 */
#include "PlotGenerators.h"

#include <random>
#include <string_view>

namespace vantrel::test {

std::string MakePlot(std::size_t size)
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
        // Steps add up from the run's start, so points may leave the range 0 to 400000, by at most
        // 40 * 2000 units. The last pair ends with a semicolon instead of a comma.
        for (int i = pairs(random); i > 0; --i) {
            x += step(random);
            y += step(random);
            part += std::to_string(x) + "," + std::to_string(y) + (i > 1 ? "," : ";");
        }
        // The closing commands are counted in before a run is accepted, and a run is dropped
        // whole, so the plot never stops in the middle of a command.
        if (plot.size() + part.size() + end.size() > size)
            break;
        plot += part;
    }
    return plot + end;
}

namespace {

constexpr int kCharacters = 50;
constexpr int kColumns = 10;
constexpr int kColumnPitch = 8000; // plotter units: wider than a label at the default size
constexpr int kRowPitch = 300;
constexpr std::string_view kLatinCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-+/.";

} // namespace

std::string MakeLabelPlot(int labels)
{
    std::mt19937 random(1);
    std::uniform_int_distribution<int> latin(0, static_cast<int>(kLatinCharacters.size()) - 1);
    std::uniform_int_distribution<int> lead(0xB0, 0xD6); // rows whose 94 cells are all hanzi
    std::uniform_int_distribution<int> trail(0xA1, 0xFE);
    std::string plot = "IN;SP1;";
    for (int i = 0; i < labels; ++i) {
        // Label 23 is in column 3 of row 2 and starts at PU24000,600.
        plot += "PU" + std::to_string(i % kColumns * kColumnPitch) + "," + std::to_string(i / kColumns * kRowPitch)
                + ";LB";
        for (int c = 0; c < kCharacters; ++c) {
            // Positions 1 and 3 of each five are two-byte hanzi, so 50 characters take 30 + 20 * 2
            // = 70 bytes.
            if (c % 5 == 1 || c % 5 == 3) {
                plot += static_cast<char>(lead(random));
                plot += static_cast<char>(trail(random));
            } else {
                plot += kLatinCharacters[static_cast<std::size_t>(latin(random))];
            }
        }
        // ETX is the HP-GL terminator of LB; without it the following PU would be drawn as text.
        plot += '\x03';
    }
    return plot;
}

} // namespace vantrel::test
