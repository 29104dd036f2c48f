/*
 * Checks the contract macros with checking off and on: whether a condition is evaluated, how a
 * failure is worded, and that execution continues after it. Each test sets the level through a
 * local CheckingLevel and then looks at the recorded reports. Counted reveals evaluation by
 * counting its own calls.
 */
#include "foundation/DBC.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_DBC_test"

namespace {

using TestSupport::CheckingLevel;
using TestSupport::ReportTexts;

int g_evaluations = 0;
bool Counted(bool value)
{
    ++g_evaluations;
    return value;
}

TEST(Contracts, AreNotEvaluatedAtLevelZeroOrBelow)
{
    for (int level : {0, -1}) {
        CheckingLevel checking(level);
        // The counter is global, so it is reset for each level.
        g_evaluations = 0;
        DBC_PRECONDITION(Counted(false));
        DBC_POSTCONDITION_C(Counted(false), "never");
        DBC_ASSERT_C(false, "Not implemented");
        EXPECT_EQ(g_evaluations, 0);
        EXPECT_TRUE(ReportTexts().empty());
    }
}

TEST(Contracts, ReportKindConditionAndCommentThroughFormatS)
{
    CheckingLevel checking(1);
    DBC_PRECONDITION_C(1 + 1 == 3, "Only open once");
    DBC_POSTCONDITION(false);
    DBC_ASSERT_C(false, "100% sure");

    const auto& reports = TVX::Testing::AssertionReports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].text, "Precondition violation(1 + 1 == 3): Only open once");
    EXPECT_EQ(reports[1].text, "Postcondition violation(false): ");
    // A comment is never taken for a format.
    EXPECT_EQ(reports[2].text, "Assertion failed(false): 100% sure");
    EXPECT_EQ(reports[0].format, "%s");
    // The file field carries this file's TESSSHARED_COMPONENT, not a source path.
    EXPECT_EQ(reports[0].file, "Mfg_AM_Shared_DBC_test");
    EXPECT_GT(reports[0].line, 0);
}

TEST(Contracts, HoldingConditionReportsNothingAndFailureContinues)
{
    CheckingLevel checking(1);
    int after = 0;
    DBC_PRECONDITION(Counted(true));
    // This fails because after is still 0; reaching the assignment below shows that a failed check
    // does not leave the function.
    DBC_ASSERT(after == 1);
    after = 2;
    EXPECT_EQ(after, 2);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Assertion failed(after == 1): "});
}

TEST(Contracts, ReportedTextCanDifferFromEvaluatedCondition)
{
    CheckingLevel checking(1);
    const int* missing = nullptr;
    // The evaluated condition stops at the null test and never dereferences missing, while the
    // report shows only the shorter text.
    DBC_PRECONDITION_AS(missing != nullptr && *missing == 1, "missing->value == 1", "null-safe");
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Precondition violation(missing->value == 1): null-safe"});
}

TEST(Contracts, RecordBuildsMessageWithoutReporting)
{
    CheckingLevel checking(1);
    // Building a record by hand reports nothing, even with checking on.
    DBC::DBC record("Mfg_AM_Shared_X", 7, "a != b", "c");
    EXPECT_EQ(record.GetKind(), "DesignByContract failed");
    EXPECT_EQ(record.BuildMessage(), "DesignByContract failed(a != b): c");
    EXPECT_TRUE(ReportTexts().empty());
}

} // namespace
