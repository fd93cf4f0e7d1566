#pragma once

#include <cstddef>
#include <string>

// Plot files made by program, the same at every run, for the benchmarks, the benchmark script
// and the tests that compare imports.
namespace vantrel::test {

// A plot as a cutting program writes it, at most size bytes: pen-up moves and pen-down runs of
// several coordinate pairs, a tool change every 500 runs and a page break every 20,000.
std::string MakePlot(std::size_t size);

// Labels of 50 characters at their own positions, two characters in five GB2312 hanzi.
std::string MakeLabelPlot(int labels);

} // namespace vantrel::test
