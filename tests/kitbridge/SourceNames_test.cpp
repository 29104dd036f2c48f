// Errors and contract reports of the bridge name the component that raised
// them.
#include <gtest/gtest.h>

#include "KitFileFixture.h"
#include "Mfg_AM_Shared_MwPathFile.h"
#include "quorv/Testing.h"

using namespace KitBridgeFixtures;
using TestSupport::RaisingComponent;

TEST(SourceNames, ErrorsAndReportsOfTheBridgeNameTheirComponent)
{
    KitFile kit;
    Model::MemoryBuildTray tray(kit.scratch.File("again"));
    MW::Testing::SetFailure(MW::Testing::Failure::Save, true);
    EXPECT_EQ(RaisingComponent([&] { Shared::FillBuildProcessor(&tray, 0.01); }), "Mfg_AM_Shared_MwBuildProcessor");
    EXPECT_EQ(RaisingComponent([] { Shared::ProcessBuildTray3MF(nullptr, "tray.3mf", "OutputFile.bin"); }),
              "Mfg_AM_Shared_MwBuildProcessor");
    // ReadFile is called on a path file, yet the error for the absent file carries the name of the
    // path reader, the component that raises it.
    EXPECT_EQ(RaisingComponent([&] {
                  std::unique_ptr<Shared::IToolpathFile> file(Shared::CreateMwPathFile());
                  file->ReadFile(kit.binFile + ".missing", false);
              }),
              "Mfg_AM_Shared_MwPathReader");

    // Checking is raised after the failing calls above, so the list compared below holds the
    // reports of the calls that follow. Reports keep their order: three under the path file's
    // name, then one under the reader's.
    TestSupport::CheckingLevel checking(1);
    std::unique_ptr<Shared::IToolpathFile> file(Shared::CreateMwPathFile());
    file->Load3DPoints(nullptr);
    std::unique_ptr<Shared::IPathReader> reader(Shared::CreateMwPathReader());
    reader->Close();
    std::vector<std::string> files;
    for (const auto& report : TVX::Testing::AssertionReports()) files.push_back(report.file);
    EXPECT_EQ(files, (std::vector<std::string>{"Mfg_AM_Shared_MwPathFile", "Mfg_AM_Shared_MwPathFile",
                                               "Mfg_AM_Shared_MwPathFile", "Mfg_AM_Shared_MwPathReader"}));
}
