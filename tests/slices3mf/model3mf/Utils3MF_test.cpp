// The 3MF transform and text conversions, the model factory's loading and
// the platform's text, UUID and COM calls they rest on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Mfg_AM_Shared_Utils3MF.h"
#include "TestSupport.h"
#include "quorv/Com.h"
#include "quorv/Testing.h"
#include "quorv/Text.h"
#include "quorv/Uuid.h"
#include "slices3mf/model3mf/Lib3MF.h"

namespace {

namespace M = TVX::Mfg::AM::Shared::_3MF;

std::vector<unsigned> WideUnits(const std::string& text)
{
    // The converter hands over a new array that the caller must release with delete[], hence the
    // array form of unique_ptr. The loop below stops at the terminating zero, so an empty text
    // gives no units.
    std::unique_ptr<wchar_t[]> wide(M::ConvertStringtoLP(text));
    std::vector<unsigned> units;
    for (const wchar_t* p = wide.get(); *p; ++p) units.push_back(static_cast<unsigned>(*p));
    return units;
}

/// Points the library search for Lib3MF_KQAM elsewhere for one scope.
class RedirectedLibrary {
public:
    explicit RedirectedLibrary(const std::string& replacement)
    {
        TVX::Testing::RedirectLibrary("Lib3MF_KQAM", replacement);
    }
    // Restores by mapping the name to itself, not to whatever was set before, so two of these must
    // not be nested.
    ~RedirectedLibrary() { TVX::Testing::RedirectLibrary("Lib3MF_KQAM", "Lib3MF_KQAM"); }
};

TEST(TransformConversion, IdentityAndTranslationGoThereAndBack)
{
    TVX::Math::TransformMatrix matrix;
    // The matrix is stored row by row, so elements 3, 7 and 11 end the first three rows and hold
    // the translation.
    matrix.m[3] = 10;
    matrix.m[7] = 20;
    matrix.m[11] = 30;
    const NMR::MODELTRANSFORM transform = M::ConvertMTX4ToNMRMODELTRANSFORM(matrix);
    const float expected[3][4] = {{1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(transform.m_fFields[r][c], expected[r][c]) << r << "," << c;
    }
    const TVX::Math::TransformMatrix back = M::ConvertNMRMODELTRANSFORMToMTX4_t(transform);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back.m[i], matrix.m[i]) << i;
}

TEST(TransformConversion, NarrowsToSinglePrecisionAndRestoresTheFourthRow)
{
    TVX::Math::TransformMatrix matrix;
    // 0.1 has no exact binary form; on the way back it is the nearest float widened to double,
    // which is the long literal expected below.
    matrix.m[1] = 0.1;
    // The 3 by 4 transform has no place for a fourth row, so this 5 and the 2 below are lost and
    // come back as 0 and 1.
    matrix.m[12] = 5;
    matrix.m[15] = 2;
    const TVX::Math::TransformMatrix back = M::ConvertNMRMODELTRANSFORMToMTX4_t(M::ConvertMTX4ToNMRMODELTRANSFORM(matrix));
    EXPECT_EQ(back.m[1], 0.100000001490116119384765625);
    EXPECT_EQ(back.m[12], 0.0);
    EXPECT_EQ(back.m[15], 1.0);
}

TEST(ConvertStringtoLP, MakesUtf16CodeUnits)
{
    EXPECT_TRUE(WideUnits("").empty());
    EXPECT_EQ(WideUnits("a/b.3mf"), (std::vector<unsigned>{'a', '/', 'b', '.', '3', 'm', 'f'}));
    // Two bytes decode to one unit: 0x03 << 6 | 0x29 = 0xE9.
    EXPECT_EQ(WideUnits("\xC3\xA9"), (std::vector<unsigned>{0xE9}));
    // U+1F600 as a surrogate pair.
    EXPECT_EQ(WideUnits("\xF0\x9F\x98\x80"), (std::vector<unsigned>{0xD83D, 0xDE00}));
}

TEST(ConvertStringtoLP, TurnsInvalidUtf8IntoReplacementCharacters)
{
    // A stray continuation byte, an overlong slash, a sequence cut short by the end.
    EXPECT_EQ(WideUnits("a\x80z"), (std::vector<unsigned>{'a', 0xFFFD, 'z'}));
    // Every byte of a broken sequence gets its own U+FFFD, so two bad bytes give two replacements
    // here and in the next check.
    EXPECT_EQ(WideUnits("\xC0\xAF"), (std::vector<unsigned>{0xFFFD, 0xFFFD}));
    EXPECT_EQ(WideUnits("x\xE2\x82"), (std::vector<unsigned>{'x', 0xFFFD, 0xFFFD}));
}

TEST(PlatformText, ToMByteDecodesSurrogatePairsAndWholeCodePoints)
{
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits 0x3D give 0xD83D, its lower ten 0x200
    // give 0xDE00. The array after it holds the same character in one wchar_t, which needs a
    // 32-bit type.
    const wchar_t pair[] = {0xD83D, 0xDE00, 0};
    const wchar_t whole[] = {0x1F600, 0xE9, 0};
    const wchar_t lone[] = {0xDC00, 'a', 0xD800, 0};
    EXPECT_EQ(ToMByte(pair).str(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(ToMByte(whole).str(), "\xF0\x9F\x98\x80\xC3\xA9");
    // The literal is split around "a" because a is a hex digit and would otherwise be read as part
    // of the \xBD escape.
    EXPECT_EQ(ToMByte(lone).str(), "\xEF\xBF\xBD" "a" "\xEF\xBF\xBD");
}

TEST(PlatformText, UuidIsBracedRandomVersionFour)
{
    const std::string first = UUID_create().str();
    // 32 hex digits, 4 hyphens and 2 braces make 38. Index 15 opens the third group, after the
    // brace, 8 digits, a hyphen, 4 digits and a hyphen; it holds the version.
    ASSERT_EQ(first.size(), 38u);
    EXPECT_EQ(first.front(), '{');
    EXPECT_EQ(first.back(), '}');
    EXPECT_EQ(first[15], '4');
    EXPECT_NE(UUID_create().str(), first);
}

TEST(PlatformCom, FirstInitialisationOfAThreadAnswersZeroLaterOnesOne)
{
    // Earlier tests on this thread may have initialised COM already, so the expected answer
    // depends on the count found here.
    const int before = TVX::Testing::ComInitialisations();
    EXPECT_EQ(CoInitialize(nullptr), before == 0 ? 0 : 1);
    EXPECT_EQ(CoInitialize(nullptr), 1);
    EXPECT_EQ(TVX::Testing::ComInitialisations(), before + 2);
    // Each CoInitialize needs its own CoUninitialize, also the one that answered 1.
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(TVX::Testing::ComInitialisations(), before);
}

TEST(Get3MFModelFactory, LoadsTheLibraryAndMakesANewFactoryOnEveryCall)
{
    const int loadsBefore = TVX::Testing::LoadImageCalls();
    const M::Lib3MFObject<NMR::ILib3MFModelFactory> first(M::Get3MFModelFactory());
    EXPECT_EQ(TVX::Testing::LoadImageCalls(), loadsBefore + 1);
    const M::Lib3MFObject<NMR::ILib3MFModelFactory> second(M::Get3MFModelFactory());
    // The count rises although the first factory is still alive, so a call does not reuse an
    // earlier load.
    EXPECT_EQ(TVX::Testing::LoadImageCalls(), loadsBefore + 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
}

TEST(Get3MFModelFactory, MissingLibraryOrEntryPointRaises4045005)
{
    {
        // The block ends this redirection before the next begins; otherwise its destructor would
        // run later and the two would overlap.
        const RedirectedLibrary missing("");
        TestSupport::ExpectPlatformError([] { M::Get3MFModelFactory(); }, 4045005,
                                         "Lib3MF_KQAM library could not be loaded.");
    }
    // This library does load but has no entry point of the wanted name, which leads to the second
    // message under the same code.
    const RedirectedLibrary withoutEntry("testplugin");
    TestSupport::ExpectPlatformError([] { M::Get3MFModelFactory(); }, 4045005, "Cannot find API NMRCreateModelFactory.");
}

TEST(Get3MFModelFactory, AFactoryFunctionThatMakesNoneGivesNullAndAReport)
{
    const RedirectedLibrary nullFactory("nullfactory");
    // At this level the broken postcondition becomes a report, and the call still returns its
    // null.
    TestSupport::CheckingLevel checking(1);
    EXPECT_EQ(M::Get3MFModelFactory(), nullptr);
    EXPECT_EQ(TestSupport::ReportTexts(), (std::vector<std::string>{"Postcondition violation(pFactory != nullptr): "}));
}

} // namespace
