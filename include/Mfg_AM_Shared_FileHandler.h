#pragma once
// File, directory and zip-entry helpers over the platform's file calls.
#include <vector>

#include "Mfg_AM_Shared_Export.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared::FileHandler {

/// Deletes the directory and everything in it; a missing directory, or an
/// empty path, is left alone.
TESSSHARED_API void DeleteDirectory(const TVX::UString& directoryPath);

/// Extracts the first entry of the package whose name ends with fileToExtract
/// into exportDirectory, under the name fileToExtract. Returns the path of
/// the extracted file, or "" when no entry matches. A failed extraction
/// raises the zip's code with "Eror retrieving file from 3mf-file".
TESSSHARED_API TVX::UString ExtractFileToDir(const TVX::UString& zipFile, const TVX::UString& fileToExtract,
                                            const TVX::UString& exportDirectory);

/// The modification date in the platform's encoding; 0 when unknown.
TESSSHARED_API int GetDateModified(const TVX::UString& path);

/// The name part of a path without its extension; "" when it has none.
TESSSHARED_API TVX::UString GetFileNameWithoutExt(const TVX::UString& filePath);

/// The names of a directory's entries with the given extension (all entries
/// when extension is empty), in the platform's order; of names that differ
/// only in case the first one read is kept.
TESSSHARED_API std::vector<TVX::UString, TVX::Memory::SMAlloc<TVX::UString>>
GetFilesFromDirectory(const TVX::UString& dirPath, const TVX::UString& extension);

/// The directory part of a path; "" when it has none.
TESSSHARED_API TVX::UString GetParentDirectory(const TVX::UString& filePath);

} // namespace TVX::Mfg::AM::Shared::FileHandler
