#pragma once
// A kit bin file made the host's way: a tray of boxes handed to the kit by
// FillBuildProcessor. Kit calls are recorded from the end of the fill on.
#include <string>

#include "KitSupport.h"
#include "Mfg_AM_Shared_MwBuildProcessor.h"

namespace KitBridgeFixtures {

using namespace KitSupport;

struct KitFile {
    KitRecording recording;
    TestSupport::ScratchDirectory scratch;
    std::string binFile;

    /// A 1 mm cube (33 layers) and a support box under half of it.
    KitFile()
    {
        Model::MemoryBuildTray tray(scratch.File("out"));
        Model::MemoryPartRegion& region = tray.AddPartGroup().AddRegionA("cube");
        region.Mesh().AddBody(Model::BoxTriangles(Point3(0, 0, 0.2), Point3(1, 1, 1)), false);
        region.AddSupport("pillar").Mesh().AddBody(Model::BoxTriangles(Point3(0, 0, 0), Point3(0.5, 0.5, 0.2)), true);
        binFile = Shared::FillBuildProcessor(&tray, 0.01).str();
        MW::Testing::Reset();
        MW::Testing::RecordCalls(true);
    }
};

} // namespace KitBridgeFixtures
