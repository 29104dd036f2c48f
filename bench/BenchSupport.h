#pragma once
// Runs the registered benchmarks and prints, for each pair, the time of a
// benchmark as a ratio to its baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace BenchSupport {

struct Ratio {
    std::string benchmark; // full run name, e.g. "BM_ReadJob"
    std::string baseline;  // full run name of the raw baseline
    double limit;          // the ratio to reach
    bool useCounter = false;
    std::string counter;   // compare this user counter instead of real time
};

/// Runs every benchmark, prints the ratio lines and returns 0 when every
/// ratio is within its limit, 1 otherwise.
int RunAndReport(int argc, char** argv, const std::vector<Ratio>& ratios);

} // namespace BenchSupport
