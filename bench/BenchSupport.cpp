/*
 * Runs benchmarks under a console reporter that also records times and user counters by name, then
 * judges pairs of those records against their limits. FastestOf makes the shortest repetition
 * reach the reporter as a named statistic. RunAndReport looks names up only after all runs, so
 * pairs may be listed in any order.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace BenchSupport {
namespace {

// FastestOf names its statistic with this and ReportRuns selects by it; if the two differed, the
// fastest times would be printed but not recorded.
const char* const kFastest = "fastest";

// Keeps each run's time (the fastest, for a name run several times) and
// counters while printing as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                Record(run.benchmark_name(), run);
            } else if (run.aggregate_name == kFastest) {
                // Rebuilding the name from its parts drops suffixes such as /iterations:1 and
                // /manual_time. Plain runs keep theirs, so their ratios must spell out
                // BM_Read3MF/iterations:3.
                const benchmark::BenchmarkName& name = run.run_name;
                Record(name.args.empty() ? name.function_name : name.function_name + "/" + name.args, run);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    bool Find(const Ratio& ratio, const std::string& name, double& value) const
    {
        if (ratio.useCounter) {
            auto it = m_counters.find(name);
            if (it == m_counters.end()) return false;
            auto c = it->second.find(ratio.counter);
            if (c == it->second.end()) return false;
            value = c->second;
            return true;
        }
        auto it = m_times.find(name);
        if (it == m_times.end()) return false;
        value = it->second;
        return true;
    }

private:
    void Record(const std::string& name, const Run& run)
    {
        // This is in the benchmark's own time unit, so both sides of a ratio need the same Unit.
        const double time = run.GetAdjustedRealTime();
        auto found = m_times.find(name);
        m_times[name] = found == m_times.end() ? time : std::min(found->second, time);
        // Unlike the time, a counter is overwritten, so the last run of a name wins.
        for (const auto& counter : run.counters) m_counters[name][counter.first] = counter.second.value;
    }

    std::map<std::string, double> m_times;
    std::map<std::string, std::map<std::string, double>> m_counters;
};

} // namespace

benchmark::internal::Benchmark* FastestOf(benchmark::internal::Benchmark* b, int n)
{
    return b->Iterations(1)
        ->Repetitions(n)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics(kFastest, [](const std::vector<double>& times) {
            return *std::min_element(times.begin(), times.end());
        })
        ->DisplayAggregatesOnly(true);
}

int RunAndReport(int argc, char** argv, const std::vector<Ratio>& ratios)
{
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int result = 0;
    for (const auto& ratio : ratios) {
        double value = 0.0;
        double base = 0.0;
        const std::string label = ratio.label.empty() ? std::string() : ratio.label + ": ";
        // A name that was not run, or a base unfit to divide by, leaves the exit code as it was.
        if (!reporter.Find(ratio, ratio.benchmark, value) || !reporter.Find(ratio, ratio.baseline, base) || base <= 0.0) {
            std::printf("%sratio %s / %s: not measured\n", label.c_str(), ratio.benchmark.c_str(), ratio.baseline.c_str());
            continue;
        }
        const double r = value / base;
        // With a limit of 1.15, 440 ms over 400 ms gives 1.1 and passes; 480 ms gives 1.2 and sets
        // the result to 1 for good.
        const bool ok = r <= ratio.limit;
        if (!ok) result = 1;
        std::printf("%sratio %s / %s = %.3f (at most %.2f) %s\n", label.c_str(), ratio.benchmark.c_str(),
                    ratio.baseline.c_str(), r, ratio.limit, ok ? "ok" : "TOO SLOW");
    }
    return result;
}

} // namespace BenchSupport
