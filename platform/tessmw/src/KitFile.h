#pragma once
// The kit's bin file, little-endian:
//
//   offset  bytes  field
//   0       8      magic "MWKITBIN"
//   8       4      version, 1
//   12      4      mesh count M
//   16             M meshes, each:
//                    4  flags: bit 0 support, the others 0
//                    4  name length N (bytes of UTF-8)
//                    8  index count I (three per triangle)
//                    8  coordinate count V (three per vertex)
//                    N  name
//                    4I indices (unsigned)
//                    8V coordinates (IEEE doubles, mm)
//   end - 8 8      FNV-1a 64 of every byte before it
//
// Every mesh in a file passes the kit's mesh check.
#include <cstdint>

#include "Mesh.h"

namespace TVX::Mfg::AM::MW {

namespace KitFile {
constexpr char kMagic[8] = {'M', 'W', 'K', 'I', 'T', 'B', 'I', 'N'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint64_t kHeaderBytes = 16;
constexpr std::uint64_t kMeshHeaderBytes = 24;
constexpr std::uint64_t kTrailerBytes = 8;
constexpr std::uint32_t kSupportFlag = 1;
} // namespace KitFile

/// Writes the meshes to a temporary file beside path and renames it over
/// path; false, with path as it was, when any step fails. bGiveUpHalfway
/// stops after half the bytes, as a full disk would.
bool WriteKitFile(const TVX::UString& path, const MeshList& meshes, bool bGiveUpHalfway);

/// Reads the meshes of a kit file; false when the file is missing, not a
/// kit file, or damaged. Every count is checked against the bytes left
/// before anything is allocated for it.
bool ReadKitFile(const TVX::UString& path, MeshList& meshes);

} // namespace TVX::Mfg::AM::MW
