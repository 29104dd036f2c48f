#include "BenchSupport.h"

#include <cstdio>
#include <map>

namespace BenchSupport {
namespace {

// Keeps each run's time and counters while printing as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.benchmark_name();
            m_times[name] = run.GetAdjustedRealTime();
            for (const auto& counter : run.counters) m_counters[name][counter.first] = counter.second.value;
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
    std::map<std::string, double> m_times;
    std::map<std::string, std::map<std::string, double>> m_counters;
};

} // namespace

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
        if (!reporter.Find(ratio, ratio.benchmark, value) || !reporter.Find(ratio, ratio.baseline, base) || base <= 0.0) {
            std::printf("ratio %s / %s: not measured\n", ratio.benchmark.c_str(), ratio.baseline.c_str());
            continue;
        }
        const double r = value / base;
        const bool ok = r <= ratio.limit;
        if (!ok) result = 1;
        std::printf("ratio %s / %s = %.3f (at most %.2f) %s\n", ratio.benchmark.c_str(), ratio.baseline.c_str(), r,
                    ratio.limit, ok ? "ok" : "TOO SLOW");
    }
    return result;
}

} // namespace BenchSupport
