/*
 * Checks how the index built over a zip archive finds entries by part name or by suffix, and how
 * far an entry may expand. The lookup tests write a small package to a scratch directory, open it
 * as a ZipFile and build a PartIndex from it. Part names start with a slash, while the entries
 * found carry their names as the archive spells them. The limit test needs no archive, since
 * ReadLimit works on a bare Entry.
 */
#include "package/PartIndex.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "package/PartNames.h"

using namespace TVX::Mfg::AM::Shared::Package;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

struct IndexedPackage {
    TestSupport::ScratchDirectory directory;
    // Built from directory, so it has to stay declared after it.
    std::string path = directory.File("package.zip");

    explicit IndexedPackage(const Entries& entries)
    {
        TestSupport::WriteZip(path, entries);
    }
};

TEST(PartIndex, FindsPartsWithoutRegardToCase)
{
    IndexedPackage written({{"3D/3DModel.model", "<model/>"}, {"Toolpath/Layers/Layer00001.XML", "<layer/>"}});
    const TVX::System::CFI::ZipFile package(written.path);
    const PartIndex index(package);
    ASSERT_NE(index.Find("/3d/3dmodel.model"), nullptr);
    EXPECT_EQ(index.Find("/3d/3dmodel.model")->name.str(), "3D/3DModel.model");
    EXPECT_NE(index.Find("/Toolpath/Layers/layer00001.xml"), nullptr);
    EXPECT_EQ(index.Find("/Toolpath/Layers/layer00002.xml"), nullptr);
    EXPECT_EQ(index.Find("/3D"), nullptr);
}

TEST(PartIndex, FindsPartsByTheirDecodedNames)
{
    IndexedPackage written(Entries{{"3D/3d model.model", "<model/>"}});
    const TVX::System::CFI::ZipFile package(written.path);
    const PartIndex index(package);
    // Two steps meet here: ResolvePartName turns %20 into a blank, then Find ignores the case of
    // the M.
    const auto* pEntry = index.Find(ResolvePartName("/", "/3D/3D%20Model.model"));
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->name.str(), "3D/3d model.model");
}

TEST(PartIndex, PrefersTheEntryOfExactlyTheNameAmongOnesDifferingInCase)
{
    IndexedPackage written({{"a/Part.xml", "1"}, {"a/part.xml", "2"}, {"a/PART.xml", "3"}});
    const TVX::System::CFI::ZipFile package(written.path);
    const PartIndex index(package);
    EXPECT_EQ(index.Find("/a/part.xml")->name.str(), "a/part.xml");
    EXPECT_EQ(index.Find("/a/PART.xml")->name.str(), "a/PART.xml");
    // No entry is spelled this way, so the first one written wins.
    EXPECT_EQ(index.Find("/A/pArT.xml")->name.str(), "a/Part.xml");
}

TEST(PartIndex, FindsTheFirstEntryEndingWithASuffixAsWritten)
{
    IndexedPackage written({{"Metadata/x.MBT", "1"}, {"Metadata/BuildTicket.mbt", "2"}, {"Other/BuildTicket.mbt", "3"}});
    const TVX::System::CFI::ZipFile package(written.path);
    const PartIndex index(package);
    ASSERT_NE(index.FirstEndingWith("BuildTicket.mbt"), nullptr);
    EXPECT_EQ(index.FirstEndingWith("BuildTicket.mbt")->name.str(), "Metadata/BuildTicket.mbt");
    EXPECT_EQ(index.FirstEndingWith("buildticket.mbt"), nullptr);
}

TEST(PartIndex, LimitsWhatAnEntryMayExpandTo)
{
    TVX::System::CFI::ZipFile::Entry small{"small", 10, 5};
    TVX::System::CFI::ZipFile::Entry large{"large", 1u << 30, 8u << 20};
    TVX::System::CFI::ZipFile::Entry huge{"huge", 1, std::numeric_limits<std::uint64_t>::max() / 16};
    // The limit is 256 times the entry's third field, but at least 1 MiB: 5 gives 1280, which is
    // raised to 1048576.
    EXPECT_EQ(PartIndex::ReadLimit(small), 1u << 20);
    EXPECT_EQ(PartIndex::ReadLimit(large), 256u * (8u << 20));
    // Multiplying max / 16 by 256 would wrap around, so the limit stops at the largest value.
    EXPECT_EQ(PartIndex::ReadLimit(huge), std::numeric_limits<std::uint64_t>::max());
}

} // namespace
