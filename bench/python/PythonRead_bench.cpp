// Reading a WZA job whole from Python against the same read from C++ in the
// same run: the package's read_toolpath (every layer's points loaded) in a
// Python interpreter, timed inside it, against the file object's ReadFile
// with every layer here. Both run in new memory (freed memory handed back to
// the system first). A second pair adds taking every sequence's points as a
// NumPy array, which costs a Python object per sequence.
//
// The job has 197 sequences of 254 points per layer, 2.5 layers per MB: 400
// MB unless TESSSHARED_BENCH_PYTHON_MB says otherwise (small in smoke runs).
#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "quorv/TemporaryDirectory.h"

namespace {

using namespace TVX::Mfg::AM::Shared;
using BenchSupport::ManualTimer;

constexpr int kRuns = 5;

int Megabytes()
{
    const char* text = std::getenv("TESSSHARED_BENCH_PYTHON_MB");
    const int megabytes = text ? std::atoi(text) : 400;
    return megabytes > 0 ? megabytes : 400;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

/// Runs a Python script of the package's; its output lands in output.
void RunPython(const std::string& script, const std::string& arguments, const std::string& output)
{
    const std::string command = "PYTHONPATH=" + Quoted(TESSSHARED_PYTHON_PATH) + " " + Quoted(TESSSHARED_PYTHON) +
                                " " + Quoted(script) + " " + arguments + " > " + Quoted(output);
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

/// The job, written once into a temporary directory removed at exit.
struct Job {
    TVX::System::CFI::TemporaryDirectory directory{"tessshared-bench-python"};
    std::string path = directory.Join("job.wza").str();
    std::string output = directory.Join("python-times.txt").str();

    Job()
    {
        const int layers = Megabytes() * 5 / 2;
        RunPython(TESSSHARED_JOB_WRITER, Quoted(path) + " " + std::to_string(layers) + " 197 254", output);
    }
};

Job& TheJob()
{
    static Job job;
    return job;
}

/// The fastest Python times of kRuns reads, in seconds: the read alone and
/// the read with every array; measured once, on first use.
struct PythonTimes {
    double read = 0.0;
    double arrays = 0.0;
};

const PythonTimes& TimesFromPython()
{
    static const PythonTimes times = [] {
        const Job& job = TheJob();
        RunPython(TESSSHARED_READ_SCRIPT, Quoted(job.path) + " " + std::to_string(kRuns), job.output);
        PythonTimes measured;
        std::ifstream in(job.output);
        if (!(in >> measured.read >> measured.arrays)) throw std::runtime_error("no times from " + job.output);
        return measured;
    }();
    return times;
}

void BM_ReadFromCpp(benchmark::State& state)
{
    const Job& job = TheJob();
    for (auto _ : state) {
        malloc_trim(0);
        std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
        ManualTimer timer(state);
        file->ReadFile(job.path, true);
        timer.Stop();
    }
}

void BM_ReadFromPython(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(TimesFromPython().read);
}

void BM_ReadIntoArraysFromPython(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(TimesFromPython().arrays);
}

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::FastestOf(benchmark::RegisterBenchmark("BM_ReadFromCpp", BM_ReadFromCpp), kRuns);
    // Each Python time is the fastest of kRuns reads in one interpreter.
    for (auto* b : {benchmark::RegisterBenchmark("BM_ReadFromPython", BM_ReadFromPython),
                    benchmark::RegisterBenchmark("BM_ReadIntoArraysFromPython", BM_ReadIntoArraysFromPython)}) {
        b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    return BenchSupport::RunAndReport(
        argc, argv,
        {{"BM_ReadFromPython/iterations:1/manual_time", "BM_ReadFromCpp", 1.3, false, "",
          "WZA job read whole, Python against C++"},
         {"BM_ReadIntoArraysFromPython/iterations:1/manual_time", "BM_ReadFromCpp", 2.5, false, "",
          "WZA job read whole with an array of every sequence, Python against C++"}});
}
