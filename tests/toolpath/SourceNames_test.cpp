// Errors name the component that raised them, whichever file of it holds
// the code.
#include <memory>

#include <gtest/gtest.h>

#include "Mfg_AM_Shared_DorviReader.h"
#include "Mfg_AM_Shared_IToolpath.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "Mfg_AM_Shared_Toolpath3MF.h"
#include "TestSupport.h"

namespace {

namespace S = TVX::Mfg::AM::Shared;
using TestSupport::RaisingComponent;

// RaisingComponent gives the file in the first trace record, so each block must fail inside the
// component it names; an error raised earlier by another one would change the result.
TEST(SourceNames, ErrorsOfTheToolpathAreasNameTheirComponent)
{
    TestSupport::ScratchDirectory scratch;
    const std::string missing = scratch.File("missing");
    // 2 to the power 40 does not fit into 32 bits.
    EXPECT_EQ(RaisingComponent([] { S::ConvertToUnit32(1ull << 40); }), "Mfg_AM_Shared_Toolpath");
    const std::string package = scratch.File("broken.3mf");
    // Both entries exist, so the archive opens and the failure comes from the unfinished XML tag.
    TestSupport::WriteZip(package, {{"Toolpath.model", "<toolpath"}, {"Toolpath.tpbin", ""}});
    EXPECT_EQ(RaisingComponent([&] {
                  std::unique_ptr<S::IToolpathFile> file(S::CreateMaterialisePath3MF());
                  file->ReadFile(package, false);
              }),
              "Mfg_AM_Shared_ToolpathReader");
    EXPECT_EQ(RaisingComponent([&] {
                  std::unique_ptr<S::IToolpathFile> file(S::CreateTrumpfWzaFile());
                  // No such file was written, so reading already fails in the binary reader.
                  file->ReadFile(missing + ".wza", false);
              }),
              "Mfg_AM_Shared_BinaryReader");
    const std::string job = scratch.File("not-a-job.wza");
    // This file exists and can be opened, so its 8 + 4 + 64 = 76 bytes are what gets refused, by
    // the reader of the format.
    TestSupport::WriteFile(job, TestSupport::Bytes().text("VyNDRAKE").i32(1999).append(std::string(64, '\0')).str());
    EXPECT_EQ(RaisingComponent([&] {
                  std::unique_ptr<S::IToolpathFile> file(S::CreateTrumpfWzaFile());
                  file->ReadFile(job, false);
              }),
              "Mfg_AM_Shared_TrumpfWzaReader");
    EXPECT_EQ(RaisingComponent([&] {
                  std::unique_ptr<S::IToolpathFile> file(S::CreateTrumpfWzaFile());
                  std::unique_ptr<S::IPathReader> reader(S::CreateDorviReader());
                  file->SetFileName(TVX::UString((missing + ".wza").c_str()));
                  // The file object only supplies the missing name here; opening through this
                  // reader puts the error under its own component.
                  reader->OpenFile(file.get());
              }),
              "Mfg_AM_Shared_DorviReader");
}

} // namespace
