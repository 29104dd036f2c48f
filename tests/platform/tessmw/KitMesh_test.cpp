/*
 * Checks when the kit validates a mesh. AddMesh accepts even a broken one and returns a handle;
 * OnAdded on that handle does the checking, raises with the first fault and removes the mesh from
 * the processor. A mesh whose OnAdded was never called is still checked by Save and
 * CreatePathReader, which refuse by returning false or null.
 */
#include <gtest/gtest.h>

#include <limits>

#include "KitSupport.h"
#include "Mfg_AM_Shared_Toolpath3MF.h"

using namespace KitSupport;
using TestSupport::ExpectPlatformError;

namespace {

MeshInput Triangle(const char* name)
{
    // Three vertices and nine coordinates, the basis of the numbers in the messages below. The
    // height of 1 mm is enough for layers, so a mesh that stayed in the processor would be
    // noticed.
    return Soup({{{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 1)}}}, name);
}

} // namespace

TEST(KitMesh, OnAddedRaisesForABrokenMeshAndTheProcessorForgetsIt)
{
    KitRecording recording;
    struct Case {
        const char* what;
        void (*breakIt)(MeshInput&);
        const char* message;
    };
    // Each case spoils one thing: a removed index leaves 2, index 3 is the first beyond vertices 0
    // to 2, and a removed coordinate leaves 8. An infinite coordinate gets the same message as one
    // that is not a number.
    const Case cases[] = {
        {"partial triangle", [](MeshInput& m) { m.indices.pop_back(); }, "Broken mesh m: 2 indices are not whole triangles"},
        {"index out of range", [](MeshInput& m) { m.indices[1] = 3; }, "Broken mesh m: index 1 names vertex 3 of 3"},
        {"partial vertex", [](MeshInput& m) { m.vertices.pop_back(); }, "Broken mesh m: 8 coordinates are not whole vertices"},
        {"not a number", [](MeshInput& m) { m.vertices[4] = std::nan(""); }, "Broken mesh m: coordinate 4 is not a number"},
        {"infinite", [](MeshInput& m) { m.vertices[8] = std::numeric_limits<double>::infinity(); },
         "Broken mesh m: coordinate 8 is not a number"},
    };
    TestSupport::ScratchDirectory directory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto processor = NewProcessor(directory.File("OutputFile.bin"));
        MeshInput mesh = Triangle("m");
        c.breakIt(mesh);
        MW::KitMesh* pMesh = processor->AddMesh(mesh.indices, mesh.vertices, false, mesh.name);
        ASSERT_NE(pMesh, nullptr);
        ExpectPlatformError([&] { pMesh->OnAdded(); }, 4300113, c.message);
        // Forgotten: the processor slices nothing.
        std::unique_ptr<Shared::IToolpathFile> file(Shared::CreateMaterialisePath3MF());
        // After the refusal the processor is usable again: a reader is made and loads, but with no
        // mesh left it gives no layers.
        std::unique_ptr<MW::KitPathReader> reader(processor->CreatePathReader());
        ASSERT_TRUE(reader->LoadPath(file->GetPath()));
        EXPECT_EQ(file->GetPath()->GetNumberLayers(), 0u);
    }
}

TEST(KitMesh, ASoundMeshPassesAndAnUncheckedBrokenOneStopsSaving)
{
    KitRecording recording;
    TestSupport::ScratchDirectory directory;
    auto processor = NewProcessor(directory.File("OutputFile.bin"));
    const MeshInput sound = Triangle("sound");
    EXPECT_TRUE(processor->AddMesh(sound.indices, sound.vertices, true, sound.name)->OnAdded());
    MeshInput broken = Triangle("broken");
    broken.indices[0] = 99;
    // The returned handle is ignored, so OnAdded never sees this mesh and it stays in the
    // processor.
    processor->AddMesh(broken.indices, broken.vertices, false, broken.name);
    EXPECT_FALSE(processor->Save());
    EXPECT_EQ(processor->CreatePathReader(), nullptr);
    EXPECT_FALSE(TestSupport::FileExists(directory.File("OutputFile.bin")));
    // Refused calls are recorded too, which is why Save and CreatePathReader end the list. The
    // recording began before the processor was made, so its creation leads it.
    EXPECT_EQ(MW::Testing::Calls(),
              (std::vector<std::string>{"CreateBuildProcessor " + directory.File("OutputFile.bin"),
                                        "AddMesh sound support=1 indices=3 vertices=9", "OnAdded sound",
                                        "AddMesh broken support=0 indices=3 vertices=9", "Save", "CreatePathReader"}));
}
