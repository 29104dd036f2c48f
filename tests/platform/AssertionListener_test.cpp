// The host's listener of contract reports: it receives each report as it
// is recorded, is replaced by the next one set, and null ends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorv/Error.h"
#include "quorv/Testing.h"

namespace {

struct Heard {
    std::string file;
    int line;
    std::string text;
};

std::vector<Heard>& HeardReports()
{
    static std::vector<Heard> heard;
    return heard;
}

void Listen(const char* file, int line, const char* text) { HeardReports().push_back({file, line, text}); }

/// Sets the listener for one test and restores the previous one after it.
class ListenerScope {
public:
    explicit ListenerScope(TVX::Error::AssertionListener listener)
        : m_previous(TVX::Error::SetAssertionListener(listener))
    {
        HeardReports().clear();
    }
    ~ListenerScope() { TVX::Error::SetAssertionListener(m_previous); }

private:
    TVX::Error::AssertionListener m_previous;
};

} // namespace

TEST(AssertionListener, ReceivesEachReportWithItsFileLineAndFormattedText)
{
    ListenerScope scope(&Listen);
    TVX::Testing::ClearReports();
    ERROR_assertion_failed("Reader.cpp", 12, "Precondition violation(%s): %d", "n > 0", 3);
    ERROR_assertion_failed(nullptr, 0, "second");
    ASSERT_EQ(HeardReports().size(), 2u);
    EXPECT_EQ(HeardReports()[0].file, "Reader.cpp");
    EXPECT_EQ(HeardReports()[0].line, 12);
    EXPECT_EQ(HeardReports()[0].text, "Precondition violation(n > 0): 3");
    EXPECT_EQ(HeardReports()[1].file, "");
    // The reports are still recorded as before.
    EXPECT_EQ(TVX::Testing::AssertionReports().size(), 2u);
}

TEST(AssertionListener, NotesDoNotReachIt)
{
    ListenerScope scope(&Listen);
    ERROR_note("Reader.cpp", 1, "a note");
    EXPECT_TRUE(HeardReports().empty());
}

TEST(AssertionListener, SettingReturnsThePreviousAndNullEndsIt)
{
    ListenerScope scope(&Listen);
    EXPECT_EQ(TVX::Error::SetAssertionListener(nullptr), &Listen);
    ERROR_assertion_failed("Reader.cpp", 1, "unheard");
    EXPECT_TRUE(HeardReports().empty());
    EXPECT_EQ(TVX::Error::SetAssertionListener(&Listen), nullptr);
}
