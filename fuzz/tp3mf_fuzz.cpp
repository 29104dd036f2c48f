// A 3MF toolpath package read with every layer's points and walked. An
// input that starts with "PK" is taken as the package itself; any other is
// a 4-byte little-endian length L, L bytes of model XML and the float data,
// packed here into a valid package so that checksums never stop the fuzzer.
// Platform errors are the reader's documented refusals.
#include <zip.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "Mfg_AM_Shared_Toolpath3MF.h"
#include "ToolpathWalk.h"
#include "quorv/Error.h"

using namespace TVX::Mfg::AM::Shared;

namespace {

void AddStored(zip_t* archive, const char* name, const std::string& bytes)
{
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source) throw std::runtime_error("zip source");
    const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        throw std::runtime_error("zip add");
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
}

void WritePackage(const std::string& path, const std::string& model, const std::string& blob)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip open");
    AddStored(archive, "3D/Toolpaths/Toolpath.model", model);
    AddStored(archive, "3D/Toolpaths/Toolpath.tpbin", blob);
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("zip close");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fuzz::Scratch& scratch = Fuzz::ScratchOfProcess();
    std::string path;
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
        path = scratch.Write("job.3mf", data, size);
    } else {
        std::uint32_t length = 0;
        for (std::size_t i = 0; i < 4 && i < size; ++i) length |= static_cast<std::uint32_t>(data[i]) << (8 * i);
        const std::size_t start = std::min<std::size_t>(4, size);
        const std::size_t modelBytes = std::min<std::size_t>(length, size - start);
        const std::string model(reinterpret_cast<const char*>(data) + start, modelBytes);
        const std::string blob(reinterpret_cast<const char*>(data) + start + modelBytes, size - start - modelBytes);
        path = scratch.File("job.3mf");
        WritePackage(path, model, blob);
    }
    std::unique_ptr<IToolpathFile> file(CreateMaterialisePath3MF());
    try {
        file->ReadFile(path, true);
        Fuzz::WalkToolpath(*file->GetPath());
    } catch (const TVX::Error::Exception&) {
    }
    return 0;
}
