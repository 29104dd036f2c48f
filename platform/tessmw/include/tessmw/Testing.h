#pragma once
// Hooks of the toolpath kit stand-in for tests: the calls it received and
// switches that make its operations fail. The kit itself has none of these;
// only tests include this header.
#include <cstdint>
#include <string>
#include <vector>

#include "tessmw/Export.h"

namespace TVX::Mfg::AM::MW::Testing {

enum class Failure {
    CreateBuildProcessor, ///< answers null
    AddMesh,              ///< answers null
    Save,                 ///< writes part of the temporary file, then gives up
    SaveAs,               ///< as Save
    Load,                 ///< answers false
    CreatePathReader,     ///< answers null
};
TESSMW_API void SetFailure(Failure failure, bool bFails);
/// Every switch off, recording off, calls and meshes cleared.
TESSMW_API void Reset();

/// Starts or stops recording the calls (off unless a test asks for it).
TESSMW_API void RecordCalls(bool bRecord);
/// One text per call since the last Reset, in order:
///   "CreateBuildProcessor <file>", "AddMesh <name> support=<0|1>
///   indices=<n> vertices=<n>", "OnAdded <name>", "Save", "SaveAs <file>",
///   "Load", "CreatePathReader", "LoadPath", "Load3DPoints <layer index>",
///   "~KitPathReader", "~BuildProcessor".
TESSMW_API std::vector<std::string> Calls();

/// What AddMesh received, kept while recording.
struct ReceivedMesh {
    std::vector<std::uint32_t> indices;
    std::vector<double> vertices;
    bool bSupport = false;
    std::string name;
};
TESSMW_API std::vector<ReceivedMesh> ReceivedMeshes();

/// Build processors and path readers that exist now.
TESSMW_API int LiveProcessors();
TESSMW_API int LivePathReaders();

/// Withdraws or restores the library's registration.
TESSMW_API void SetRegistered(bool bRegistered);

} // namespace TVX::Mfg::AM::MW::Testing
