// The criticality reader with ZORB_CHECKING_LEVEL set to "0" for the whole
// process: count mismatches are logged and the block is read on.
#include "Mfg_AM_Shared_DorviReader.h"

#include <chrono>
#include <gtest/gtest.h>

#include "DorviFixtures.h"
#include "TestSupport.h"
#include "quorv/EnvironmentVariable.h"

using namespace DorviFixtures;
using TestSupport::ExpectPlatformError;

namespace {

// The code expected for each rejected block in this program.
constexpr int kFailed = 4300113;
// Compared with the message the reader raises, so its spelling has to follow the reader's text
// letter for letter.
const std::string kBadBlock = "Eror reading dorvi data for given layer";

} // namespace

TEST(DorviReaderLenient, ModeIsLenientBecauseTheVariableSaysZero)
{
    const TVX::System::EnvironmentVariable variable("ZORB_CHECKING_LEVEL");
    // ASSERT ends just this test. Under a wrong setting the other tests still run and may fail
    // confusingly, so look at this result first.
    ASSERT_TRUE(variable.IsSet() && variable.GetValue() == TVX::UString("0")) << "run this program through CTest";
}

TEST(DorviReaderLenient, VectorCountMismatchIsLoggedAndThatSequenceGetsNoRecord)
{
    Job job(LayersOfVectors({{5, 1}}));
    // The first record says V = 4 where the path has 5 vectors. Reading on must follow the
    // record's own 4, otherwise the second record would start at the wrong byte and 9.0 would not
    // reach sequence 1.
    job.WriteDorvi(DorviFile{{Block({WithValues({{1.0f}, {2.0f}, {3.0f}, {4.0f}}), WithValues({{9.0f}})})}}.str());
    job.Open();
    job.reader->LoadLayer(job.Layer(0));
    EXPECT_TRUE(LogHas("Dorvi: Layer = 0 Segment = 0\nNumber vector path = 5\nNumber vector dorvi = 4\n"));
    // A record never differs in length from its sequence.
    EXPECT_EQ(job.Sequence(0, 0)->GetCriticality(), nullptr);
    EXPECT_EQ(job.Values(0, 1), (std::vector<std::vector<float>>{{9.0f}}));
}

TEST(DorviReaderLenient, FewerRecordsThanSequencesAreLoggedAndTheRestGetNothing)
{
    Job job(LayersOfVectors({{1, 1, 1}}));
    job.WriteDorvi(DorviFile{{Block({WithValues({{1.0f}}), WithValues({{2.0f}})})}}.str());
    job.Open();
    job.reader->LoadLayer(job.Layer(0));
    EXPECT_TRUE(LogHas("Dorvi: Layer = 0\nNumber segments path = 3\nNumber segments dorvi = 2\n"));
    EXPECT_EQ(job.Values(0, 0), (std::vector<std::vector<float>>{{1.0f}}));
    EXPECT_EQ(job.Values(0, 1), (std::vector<std::vector<float>>{{2.0f}}));
    EXPECT_EQ(job.Sequence(0, 2)->GetCriticality(), nullptr);
}

TEST(DorviReaderLenient, MoreRecordsThanSequencesAreLoggedThenTheBlockIsRejected)
{
    Job job(LayersOfVectors({{1, 1}}));
    job.WriteDorvi(DorviFile{{Block({WithValues({{1.0f}}), WithValues({{2.0f}}), WithValues({{3.0f}})})}}.str());
    job.Open();
    ExpectPlatformError([&] { job.reader->LoadLayer(job.Layer(0)); }, kFailed, kBadBlock);
    // The log gives 2 for a block of three records, so this number is not the block's total. The
    // third record's 12 bytes are left over, which leads to the rejection.
    EXPECT_TRUE(LogHas("Dorvi: Layer = 0\nNumber segments path = 2\nNumber segments dorvi = 2\n"));
    EXPECT_FALSE(job.AnyRecord(0));
}

TEST(DorviReaderLenient, HostileCountsAreRejectedQuickly)
{
    // Lenient mode does not stop at a wrong V, so the block's end has to. In the last entry a
    // valid record comes first, and 0x40000000 values of 4 bytes make 2^32, which is 0 in 32-bit
    // arithmetic.
    const std::vector<SequenceRecord> hostile[] = {
        {SequenceRecord{0xffffffffu, {{{}, 0}}}},
        {SequenceRecord{1, {{{}, 0x7fffffff}}}},
        {WithValues({{1.0f}}), SequenceRecord{0x40000000u, {{{}, 0x40000000}}}},
    };
    for (const auto& records : hostile) {
        Job job(LayersOfVectors({{1, 1}}));
        job.WriteDorvi(DorviFile{{Block(records)}}.str());
        job.Open();
        // The limit catches a reader that loops or allocates by the stored count before comparing
        // it with the bytes present.
        const auto start = std::chrono::steady_clock::now();
        ExpectPlatformError([&] { job.reader->LoadLayer(job.Layer(0)); }, kFailed, kBadBlock);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_FALSE(job.AnyRecord(0));
    }
}
