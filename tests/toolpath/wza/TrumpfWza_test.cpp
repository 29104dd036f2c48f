/*
 * Checks the WZA file object without a job file on disk: its state when fresh, the defaults it
 * fills in, what makes it valid, the lookup of machine names, the flag bits behind the optional
 * structures, and the reader and writer it creates. MakeValid brings an object to a state that
 * IsValid accepts, and is called again to repair it after a case has spoiled one value.
 */
#include "toolpath/wza/TrumpfWza.h"
#include "toolpath/wza/TrumpfWzaReader.h"
#include "toolpath/wza/TrumpfWzaWriter.h"

#include <memory>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolpathFixtures.h"

using namespace TVX::Mfg::AM::Shared;
using TestSupport::CheckingLevel;
using ToolpathFixtures::Reported;

namespace {

std::unique_ptr<TrumpfWza> NewWza()
{
    return std::unique_ptr<TrumpfWza>(dynamic_cast<TrumpfWza*>(CreateTrumpfWzaFile()));
}

/// Everything IsValid asks for.
void MakeValid(TrumpfWza& wza)
{
    // FillDefaults supplies neither the name nor the header value, so both are set here.
    wza.SetJobName("job");
    wza.SetHeaderValue(1.0);
    wza.FillDefaults();
}

} // namespace

TEST(TrumpfWza, FreshFileHasNoHeaderDataAndIsNotValid)
{
    CheckingLevel checking(1);
    auto wza = NewWza();
    ASSERT_TRUE(wza);
    EXPECT_TRUE(TestSupport::ReportTexts().empty());
    EXPECT_TRUE(wza->GetPath()->UseMetricUnitSystem());
    EXPECT_FALSE(wza->IsValid());
    // 16 is the 8-byte magic, the 4-byte version and the 4-byte header size.
    EXPECT_EQ(wza->GetPosHeader(), 16u);
    EXPECT_EQ(wza->GetMachineIdentifier(), 0u);
    EXPECT_TRUE(wza->GetMachineName().empty());
    EXPECT_EQ(wza->GetFlags(), 0);
    EXPECT_EQ(wza->GetNumberParts(), 0u);
    // The queries above must not create a reader as a side effect.
    EXPECT_EQ(wza->GetReaderIfAny(), nullptr);
}

TEST(TrumpfWza, FillDefaultsFillsOnlyWhatIsMissing)
{
    auto wza = NewWza();
    wza->FillDefaults();
    // The second call must change nothing; a repeated fill would show up as a second part below.
    wza->FillDefaults();
    EXPECT_EQ(wza->GetNotes().str(), "No notes");
    EXPECT_EQ(wza->GetMachineName().str(), "TRUPRINT 3000");
    EXPECT_EQ(wza->GetSliceHeight(), 0.01f);
    ASSERT_EQ(wza->GetNumberParts(), 1u);
    EXPECT_EQ(wza->GetParts()[0].m_name.str(), "all");
    EXPECT_EQ(wza->GetParts()[0].m_number, 1u);

    auto kept = NewWza();
    kept->SetNotes("mine");
    kept->SetMachineIdentifier(0x4D530064u);
    kept->SetSliceHeight(0.05f);
    kept->SetParts(WzaPartList{{"p", 9}});
    kept->FillDefaults();
    EXPECT_EQ(kept->GetNotes().str(), "mine");
    EXPECT_EQ(kept->GetMachineName().str(), "MYSINT 100");
    EXPECT_EQ(kept->GetSliceHeight(), 0.05f);
    EXPECT_EQ(kept->GetParts()[0].m_number, 9u);
    EXPECT_TRUE(kept->GetJobName().empty());
    EXPECT_EQ(kept->GetHeaderValue(), 0.0);
}

TEST(TrumpfWza, ValidNeedsEveryHeaderValue)
{
    auto wza = NewWza();
    MakeValid(*wza);
    EXPECT_TRUE(wza->IsValid());
    wza->SetHeaderValue(0.0);
    EXPECT_FALSE(wza->IsValid());
    // Repairs the previous damage first, so that the next failure comes from the one value changed
    // after it.
    MakeValid(*wza);
    wza->SetSliceHeight(0.0f);
    EXPECT_FALSE(wza->IsValid());
    MakeValid(*wza);
    wza->SetNotes("");
    EXPECT_FALSE(wza->IsValid());
    MakeValid(*wza);
    wza->SetParts(WzaPartList{});
    EXPECT_FALSE(wza->IsValid());
}

TEST(TrumpfWza, MachineTableNamesSixMachines)
{
    // Six known identifiers and two misses: 0, and one that is a single step above the TRUPRINT
    // 3000 value.
    const std::pair<std::uint32_t, const char*> table[] = {
        {0x4D530064u, "MYSINT 100"},    {0x4D532C01u, "MYSINT 300"},    {0x4D520064u, "MYREV 100"},
        {0x5450E803u, "TRUPRINT 1000"}, {0x5450B80Bu, "TRUPRINT 3000"}, {0x54508813u, "TRUPRINT 5000"},
        {0u, ""},                       {0x5450B80Cu, ""},
    };
    for (const auto& entry : table) {
        EXPECT_EQ(TrumpfWza::MachineNameFromIdentifier(entry.first).str(), entry.second);
    }
}

TEST(TrumpfWza, StructurePresenceIsItsFlagBitAndSettingOneSetsTheBit)
{
    using Setter = void (TrumpfWza::*)(const StructureHeader&);
    using Tester = bool (TrumpfWza::*)() const;
    struct Case {
        int bit;
        Setter set;
        Tester has;
    };
    const Case cases[] = {
        {5, &TrumpfWza::SetMsStructure, &TrumpfWza::HasMsStructure},
        {4, &TrumpfWza::SetMetaStructure, &TrumpfWza::HasMetaStructure},
        {3, &TrumpfWza::SetPfsStructure, &TrumpfWza::HasPfsStructure},
        {2, &TrumpfWza::SetMonsStructure, &TrumpfWza::HasMonsStructure},
    };
    for (const auto& c : cases) {
        auto wza = NewWza();
        // Sets the other seven bits: for bit 5 this is 0xDF, so a neighbouring flag can't pass for
        // the tested one. The opposite case, 0x20, reports the structure although no data was set.
        wza->SetFlags(static_cast<std::uint8_t>(~(1u << c.bit)));
        EXPECT_FALSE(((*wza).*c.has)()) << c.bit;
        wza->SetFlags(static_cast<std::uint8_t>(1u << c.bit));
        EXPECT_TRUE(((*wza).*c.has)()) << c.bit;

        auto fresh = NewWza();
        StructureHeader structure;
        structure.m_leadingWord = 7;
        structure.m_data = {1, 2};
        ((*fresh).*c.set)(structure);
        // Setting a structure turns on its own bit and no other.
        EXPECT_EQ(fresh->GetFlags(), 1u << c.bit);
    }
    auto wza = NewWza();
    StructureHeader ms;
    ms.m_data = {9};
    wza->SetMsStructure(ms);
    EXPECT_EQ(wza->GetMsStructure().m_data, ms.m_data);
}

TEST(TrumpfWza, ReaderAndWriterAreTheWzaOnes)
{
    CheckingLevel checking(1);
    auto wza = NewWza();
    IPathReader* pReader = wza->GetReader();
    EXPECT_NE(dynamic_cast<TrumpfWzaReader*>(pReader), nullptr);
    std::unique_ptr<IPathReader> second(wza->CreateReader());
    // GetReader has already created the stored reader, so a second creation is reported, yet it
    // still returns a separate object that the caller owns.
    EXPECT_TRUE(Reported("Precondition violation(m_reader == nullptr): "));
    EXPECT_NE(second.get(), pReader);
    std::unique_ptr<IPathWriter> writer(wza->CreateWriter());
    EXPECT_NE(dynamic_cast<TrumpfWzaWriter*>(writer.get()), nullptr);

    IToolpathFile* pFile = CreateTrumpfWzaFile();
    IToolpathFileWza* pWza = dynamic_cast<IToolpathFileWza*>(pFile);
    ASSERT_NE(pWza, nullptr);
    // Deletes through the WZA interface instead of the pointer the factory returned, which needs a
    // virtual destructor there.
    delete pWza;
}
