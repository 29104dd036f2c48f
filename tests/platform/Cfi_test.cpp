// The platform's file-name texts: leaves and names without their extension.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorv/Cfi.h"
#include "quorv/Memory.h"

namespace {

using NameFunction = int (*)(const char*, int, char**);

/// What function hands out for text, released; none when it fails.
std::optional<std::string> Answer(NameFunction function, const char* text, int length = -1)
{
    char* out = nullptr;
    if (function(text, length, &out) != CFI_SUCCESS) return std::nullopt;
    std::string answer = out;
    SM_free(out);
    return answer;
}

struct NameCase {
    const char* text;
    std::optional<std::string> expected;
};

} // namespace

TEST(CfiNames, SimpleNameIsTheLeafAfterTheLastSeparator)
{
    const std::vector<NameCase> cases = {
        {"a/b.c", "b.c"}, {"/b", "b"},   {"b", "b"},          {"dir.x/file", "file"}, {"a//b", "b"},
        {"a/..", ".."},   {"a/", {}},    {"/", {}},           {"", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Answer(CFI_get_simple_name, text), expected) << text;
    EXPECT_EQ(Answer(CFI_get_simple_name, "a/bc/d", 4), "bc");
}

TEST(CfiNames, RemovingTheExtensionTakesTheLastDotOfTheLeafButNotALeadingOne)
{
    const std::vector<NameCase> cases = {
        {"a.b.c", "a.b"},
        {"x/y.tar.gz", "x/y.tar"},
        {"dir.x/file", "dir.x/file"},
        {"a.", "a"},
        {"a..", "a."},
        {".hidden", ".hidden"},
        // A hidden name in a folder is whole too, and "." and ".." have no
        // extension wherever they stand.
        {"dir/.hidden", "dir/.hidden"},
        {"/.x", "/.x"},
        {".a.b", ".a"},
        {".", "."},
        {"..", ".."},
        {"a/..", "a/.."},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Answer(CFI_remove_extension, text), expected) << text;
    EXPECT_EQ(Answer(CFI_remove_extension, "a.b.c", 3), "a");
}
