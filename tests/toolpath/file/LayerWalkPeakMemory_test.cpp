// Walks over a whole job that promise one layer at a time: their peak
// memory, measured in a child process, stays far below the job's points.
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "Mfg_AM_Shared_ToolpathSummary.h"
#include "PeakMemory.h"
#include "TestSupport.h"
#include "WzaJobFiles.h"
#include "toolpath/tp3mfx/Toolpath3MFXWriter.h"

using namespace TVX::Mfg::AM::Shared;

namespace {

/// A layer of 197 sequences of 254 points: 1.2 MB of points in memory.
constexpr WzaJobFiles::JobShape kWzaShape{250, 197, 254};
constexpr WzaJobFiles::JobShape kPackageShape{80, 197, 254};

double PointMegabytes(const WzaJobFiles::JobShape& shape)
{
    return static_cast<double>(shape.TotalPoints()) * sizeof(TVX::Math::Point3) / (1024.0 * 1024.0);
}

/// A few layers' points, and what the process needs beside them.
double Budget(const WzaJobFiles::JobShape& shape)
{
    return 8.0 * PointMegabytes(shape) / shape.nLayers + 16.0;
}

std::unique_ptr<IToolpathFile> Open(IToolpathFile* pFile, const std::string& path)
{
    std::unique_ptr<IToolpathFile> file(pFile);
    file->ReadFile(path, false);
    return file;
}

/// The summary of the job at path; raises unless it counted every point.
void SummarizeEveryPoint(IToolpathFile* pFile, const std::string& path, const WzaJobFiles::JobShape& shape)
{
    if (SummarizeToolpathFile(*Open(pFile, path)).points != shape.TotalPoints()) {
        throw std::runtime_error("the summary missed points");
    }
}

void ExpectPeakWithinBudget(double peak, const WzaJobFiles::JobShape& shape, double budget)
{
    EXPECT_GT(peak, 0.0);
    EXPECT_LT(peak, budget) << "of a job with " << PointMegabytes(shape) << " MB of points";
}

void ExpectPeakWithinBudget(double peak, const WzaJobFiles::JobShape& shape)
{
    ExpectPeakWithinBudget(peak, shape, Budget(shape));
}

} // namespace

TEST(LayerWalkPeakMemory, SummaryOfAWzaJobHoldsAFewLayers)
{
    if (!PeakMemory::kMeaningful) GTEST_SKIP() << "peaks of a sanitized build";
    TestSupport::ScratchDirectory scratch;
    const std::string job = WzaJobFiles::Generate(scratch.File("job.wza"), kWzaShape).path;
    const double peak = PeakMemory::PeakGrowthMegabytes([&] { SummarizeEveryPoint(CreateTrumpfWzaFile(), job, kWzaShape); });
    RecordProperty("peak_mb", std::to_string(peak));
    ExpectPeakWithinBudget(peak, kWzaShape);
}

TEST(LayerWalkPeakMemory, PackageWriteAndPackageSummaryHoldAFewLayers)
{
    if (!PeakMemory::kMeaningful) GTEST_SKIP() << "peaks of a sanitized build";
    TestSupport::ScratchDirectory scratch;
    const std::string job = WzaJobFiles::Generate(scratch.File("job.wza"), kPackageShape).path;
    const std::string package = scratch.File("job.build.3mf");
    const double writePeak =
        PeakMemory::PeakGrowthMegabytes([&] { WriteToolpath3MFX(*Open(CreateTrumpfWzaFile(), job), package); });
    RecordProperty("write_peak_mb", std::to_string(writePeak));
    ExpectPeakWithinBudget(writePeak, kPackageShape);

    const double summaryPeak =
        PeakMemory::PeakGrowthMegabytes([&] { SummarizeEveryPoint(CreateToolpath3MFXFile(), package, kPackageShape); });
    RecordProperty("summary_peak_mb", std::to_string(summaryPeak));
    ExpectPeakWithinBudget(summaryPeak, kPackageShape);
}

TEST(LayerWalkPeakMemory, PackageWriteOnEightThreadsHoldsAFewLayersPerThread)
{
    if (!PeakMemory::kMeaningful) GTEST_SKIP() << "peaks of a sanitized build";
    constexpr unsigned kThreads = 8;
    TestSupport::ScratchDirectory scratch;
    const std::string job = WzaJobFiles::Generate(scratch.File("job.wza"), kPackageShape).path;
    const double peak = PeakMemory::PeakGrowthMegabytes([&] {
        Toolpath3MFXWriter writer(0.001);
        writer.SetThreads(kThreads);
        writer.WriteTo(*Open(CreateTrumpfWzaFile(), job), scratch.File("job.build.3mf"));
    });
    RecordProperty("write_peak_mb", std::to_string(peak));
    // Two layers per thread: the one it formats and the part it deflated.
    ExpectPeakWithinBudget(peak, kPackageShape, 2.0 * kThreads * PointMegabytes(kPackageShape) / kPackageShape.nLayers + 16.0);
}
