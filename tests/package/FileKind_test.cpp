/*
 * Writes small and deliberately awkward input files and checks which kind DetectFileKind tells
 * from their content, how fast, and with what reason. The packages are mostly edited copies of one
 * valid toolpath extension package: a case changes the text of a relationships part and zips the
 * entries again. A package whose model part can be found but whose relationships are refused
 * counts as a plain build package, not as unknown. The parameterised test runs the table of cases;
 * the two tests after it pin the exact wording of the reasons.
 */
#include "Mfg_AM_Shared_FileKind.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Sanitized.h"

#include "ExtensionPackage.h"
#include "StoredZip.h"
#include "TestSupport.h"

using TVX::Mfg::AM::Shared::DetectFileKind;
using TVX::Mfg::AM::Shared::FileKind;
using ExtensionPackage::Package;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Zip entry names, without the leading slash that relationship targets and messages carry. They
// must match the package's entries exactly, or an edit finds nothing to change.
const char* const kRootRelationships = "_rels/.rels";
const char* const kModelRelationships = "3D/_rels/3dmodel.model.rels";

/// The extension package's entries, the one named changed.
Entries Changed(Entries entries, const std::string& name, const std::function<void(std::string&)>& change)
{
    // Works on its own copy, so the shared entries stay as they are. A name that matches no entry
    // changes nothing and gives no sign of it.
    for (auto& entry : entries) {
        if (entry.first == name) change(entry.second);
    }
    return entries;
}

// Replaces every occurrence. The search goes on behind the inserted text, so a replacement that
// contains the searched words is not replaced again.
void Replace(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

/// The relationships part with a hostile prologue before its root.
std::function<void(std::string&)> Prefixed(const std::string& prologue)
{
    // The prologue is captured by value because the function outlives the argument. If the root
    // were not found, insert would throw std::out_of_range.
    return [prologue](std::string& text) { text.insert(text.find("<Relationships"), prologue); };
}

// Tags are balanced, as in <a><a></a></a> for depth 2, so depth is all a reader can object to.
// Each level takes 7 bytes: two million make 14 MB.
std::string Nested(std::size_t depth)
{
    std::string text;
    for (std::size_t n = 0; n < depth; ++n) text += "<a>";
    for (std::size_t n = 0; n < depth; ++n) text += "</a>";
    return text;
}

// The input is made by a function, so the large ones are built only when their test runs and not
// while the table is set up.
struct Case {
    const char* name;
    std::function<void(const std::string& path)> write;
    FileKind kind;
};

void Bytes(const std::string& path, const std::string& bytes) { TestSupport::WriteFile(path, bytes); }

const Entries kExtension = Package().Entries();

const Case kCases[] = {
    {"WzaJob", [](const std::string& p) { Bytes(p, std::string("VyNDRAKE") + std::string(64, '\0')); }, FileKind::Wza},
    {"KitFile", [](const std::string& p) { Bytes(p, "MWKITBIN\x01\x02"); }, FileKind::KitFile},
    {"CliFile", [](const std::string& p) { Bytes(p, "$$HEADERSTART\n$$ASCII\n"); }, FileKind::Cli},
    {"CliFileAfterMarkAndBlanks", [](const std::string& p) { Bytes(p, "\xEF\xBB\xBF \r\n\t$$HEADERSTART\n"); }, FileKind::Cli},
    {"ToolpathModelPackage",
     [](const std::string& p) { TestSupport::WriteZip(p, {{"Toolpath.model", "<toolpath/>"}, {"Toolpath.tpbin", ""}}); },
     FileKind::Toolpath3mf},
    {"BuildPackage",
     [](const std::string& p) {
         // With the layer relationship's type unknown, the layer parts are still in the zip but no
         // longer count: the relationship decides, not the entries.
         TestSupport::WriteZip(p, Changed(kExtension, kModelRelationships, [](std::string& t) {
                                   Replace(t, ExtensionPackage::kLayerRelationship, "urn:other");
                               }));
     },
     FileKind::BuildPackage3mf},
    {"ExtensionPackage", [](const std::string& p) { TestSupport::WriteZip(p, kExtension); }, FileKind::Toolpath3mfx},
    {"ExtensionPackageOfTheDeprecatedType",
     [](const std::string& p) {
         TestSupport::WriteZip(p, Changed(kExtension, kModelRelationships, [](std::string& t) {
                                   Replace(t, ExtensionPackage::kLayerRelationship,
                                           "http://schemas.microsoft.com/3dmanufacturing/2019/05/toolpath");
                               }));
     },
     FileKind::Toolpath3mfx},
    {"ExtensionPackageWithRelativeTargets",
     [](const std::string& p) {
         // Without a leading slash the root's target is taken from the package root, and single
         // quotes are as good as double ones.
         Entries entries = Changed(kExtension, kRootRelationships,
                                   [](std::string& t) { Replace(t, "Target=\"/3D/3dmodel.model\"", "Target='3D/3dmodel.model'"); });
         TestSupport::WriteZip(p, Changed(entries, kModelRelationships, [](std::string& t) {
                                   // This must come before the next line, which turns the double
                                   // quotes it searches for into single ones. From the 3D folder,
                                   // ../Toolpath/ leads to /Toolpath/.
                                   Replace(t, "Target=\"/Toolpath/", "Target=\"../Toolpath/");
                                   Replace(t, "\"", "'");
                               }));
     },
     FileKind::Toolpath3mfx},
    {"ExtensionPackageOfOtherCase",
     [](const std::string& p) {
         // Only the target's case changes, not the entry's name, so the part is found only if
         // names are compared without regard to case.
         Entries entries = Changed(kExtension, kRootRelationships,
                                   [](std::string& t) { Replace(t, "/3D/3dmodel.model", "/3d/3DMODEL.model"); });
         TestSupport::WriteZip(p, entries);
     },
     FileKind::Toolpath3mfx},
    {"LayersRelatedByAnotherModelPartOnly",
     [](const std::string& p) {
         // The model part the root points to loses its layers, and a second model part nobody
         // points to gets them. Only the first one counts.
         Entries entries = Changed(kExtension, kModelRelationships, [](std::string& t) {
             Replace(t, ExtensionPackage::kLayerRelationship, "urn:other");
         });
         entries.push_back({"3D/other.model", "<model/>"});
         entries.push_back({"3D/_rels/other.model.rels", Package().ModelRelationships()});
         TestSupport::WriteZip(p, entries);
     },
     FileKind::BuildPackage3mf},
    {"RootRelationshipsDeclaringEntities",
     [](const std::string& p) {
         TestSupport::WriteZip(p, Changed(kExtension, kRootRelationships,
                                          Prefixed("<!DOCTYPE Relationships [<!ENTITY a \"b\">]>")));
     },
     FileKind::BuildPackage3mf},
    {"ModelRelationshipsNestingTwoMillionDeep",
     [](const std::string& p) {
         StoredZip::Write(p, Changed(kExtension, kModelRelationships, [](std::string& t) {
                              // Goes in after the genuine relationships, so the layer relationship
                              // comes before the trouble. The part is still refused as a whole.
                              t.insert(t.find("</Relationships>"), Nested(2000000));
                          }));
     },
     FileKind::BuildPackage3mf},
    {"ModelRelationshipsWithAHugeAttribute",
     [](const std::string& p) {
         StoredZip::Write(p, Changed(kExtension, kModelRelationships, [](std::string& t) {
                              t.insert(t.find("</Relationships>"), "<x a=\"" + std::string(32u << 20, 'x') + "\"/>");
                          }));
     },
     FileKind::BuildPackage3mf},
    {"ModelRelationshipsInflatingFarBeyondTheirSize",
     [](const std::string& p) {
         // 64 MiB of blanks are valid XML and compress to very little. The trailing space in the
         // search text keeps it from matching the Relationships root.
         TestSupport::WriteZip(p, Changed(kExtension, kModelRelationships,
                                          [](std::string& t) { t.insert(t.find("<Relationship "), std::string(64u << 20, ' ')); }));
     },
     FileKind::BuildPackage3mf},
    {"ZipWithoutModel", [](const std::string& p) { TestSupport::WriteZip(p, {{"readme.txt", "x"}}); }, FileKind::Unknown},
    {"TruncatedZip", [](const std::string& p) { Bytes(p, "PK\x03\x04 not really"); }, FileKind::Unknown},
    {"OtherBytes", [](const std::string& p) { Bytes(p, "solid cube\n"); }, FileKind::Unknown},
    {"EmptyFile", [](const std::string& p) { Bytes(p, ""); }, FileKind::Unknown},
};

// GoogleTest finds this by the type's namespace and prints the name instead of the object's raw
// bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FileKindOf : public ::testing::TestWithParam<Case> {};

TEST_P(FileKindOf, IsToldByContentQuickly)
{
    const Case& c = GetParam();
    TestSupport::ScratchDirectory directory;
    const std::string path = directory.File("input.bin");
    c.write(path);
    // The clock starts after the input is written, so building it does not count.
    const auto start = std::chrono::steady_clock::now();
    std::string reason;
    EXPECT_EQ(DetectFileKind(path, &reason), c.kind) << reason;
    EXPECT_LT(std::chrono::steady_clock::now() - start, Sanitized::Bound(std::chrono::seconds(1)));
    // The reason is optional, and leaving it out must not change the answer.
    EXPECT_EQ(DetectFileKind(path), c.kind);
    // An unknown kind must always be explained. Other kinds may carry a reason too, as a refused
    // relationships part does.
    if (c.kind == FileKind::Unknown) {
        EXPECT_FALSE(reason.empty());
    }
}

// GoogleTest builds test names from these, so they must be unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(Files, FileKindOf, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(FileKind, OfAFileItCannotReadSaysWhyInTheSystemsWordsOrTheFilesState)
{
    TestSupport::ScratchDirectory directory;
    const std::string folder = directory.File("folder.3mf");
    // A folder with a package's extension exists but cannot be read as a file.
    std::filesystem::create_directory(folder);
    Bytes(directory.File("empty.3mf"), "");
    Bytes(directory.File("cut.3mf"), "PK\x03\x04 cut short");
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.3mf", "No such file or directory"},
        {"folder.3mf", "Is a directory"},
        {"empty.3mf", "the file is empty"},
        {"cut.3mf", "it starts as a zip archive whose directory cannot be read: truncated or damaged"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(DetectFileKind(directory.File(c.name), &reason), FileKind::Unknown) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

TEST(FileKind, OfARefusedRelationshipsPartSaysWhy)
{
    TestSupport::ScratchDirectory directory;
    const std::string path = directory.File("input.3mf");
    TestSupport::WriteZip(path, Changed(kExtension, kRootRelationships, Prefixed("<!DOCTYPE Relationships>")));
    std::string reason;
    EXPECT_EQ(DetectFileKind(path, &reason), FileKind::BuildPackage3mf);
    EXPECT_EQ(reason, "Cannot read /_rels/.rels, line 2: a document type declaration is not allowed");
}

} // namespace
