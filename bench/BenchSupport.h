#pragma once
// Runs the registered benchmarks and prints, for each pair, the time of a
// benchmark as a ratio to its baseline measured in the same run, and
// whether the ratio meets its target.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace BenchSupport {

struct Ratio {
    std::string benchmark; // run name, e.g. "BM_ReadJob" or, for FastestOf, "BM_Load/400"
    std::string baseline;  // run name of the baseline
    double limit;          // the ratio to reach
    bool useCounter = false;
    std::string counter;   // compare this user counter instead of real time
    std::string label = {}; // what the ratio measures, printed before it
};

/// Runs b n times, one iteration each, timed by the benchmark itself
/// (ManualTimer); its ratios use the fastest of the n runs, found under its
/// name without the run options ("BM_Load/400"). The fastest run is the one
/// that other processes on the machine disturbed least.
benchmark::internal::Benchmark* FastestOf(benchmark::internal::Benchmark* b, int n);

/// Times the part of an iteration between its construction and Stop (or
/// its destruction) as the iteration's time.
class ManualTimer {
public:
    explicit ManualTimer(benchmark::State& state) : m_state(state), m_start(std::chrono::steady_clock::now()) {}
    ~ManualTimer() { Stop(); }
    void Stop()
    {
        if (m_bStopped) return;
        m_bStopped = true;
        m_state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count());
    }

private:
    benchmark::State& m_state;
    std::chrono::steady_clock::time_point m_start;
    bool m_bStopped = false;
};

/// Runs every benchmark, prints the ratio lines and returns 0 when every
/// ratio is within its limit, 1 otherwise.
int RunAndReport(int argc, char** argv, const std::vector<Ratio>& ratios);

} // namespace BenchSupport
