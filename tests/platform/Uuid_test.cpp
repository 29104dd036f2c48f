// The platform's new UUIDs: braced upper-case text of random version-4 UUIDs,
// distinct on every thread.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "quorv/Uuid.h"

namespace {

bool IsUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

TEST(Uuid, TextIsBracedUpperCaseVersionFourOfTheStandardVariant)
{
    for (int n = 0; n < 100; ++n) {
        const std::string text = UUID_create().str();
        ASSERT_EQ(text.size(), 38u) << text;
        for (std::size_t k = 0; k < text.size(); ++k) {
            const char expected = k == 0 ? '{' : k == 37 ? '}' : (k == 9 || k == 14 || k == 19 || k == 24) ? '-' : 0;
            if (expected) EXPECT_EQ(text[k], expected) << text;
            else EXPECT_TRUE(IsUpperHex(text[k])) << text;
        }
        EXPECT_EQ(text[15], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[20]), std::string::npos) << text;
    }
}

TEST(Uuid, ThreadsCallingAtOnceGetDistinctUuids)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 500;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            for (int n = 0; n < kEach; ++n) made[t].push_back(UUID_create().str());
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::string> distinct;
    for (const auto& texts : made) distinct.insert(texts.begin(), texts.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
}
