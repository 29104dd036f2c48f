#include "Mfg_AM_Shared_FileHandler.h"
#include "foundation/FileHandlerInternal.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_FileHandler"

namespace TVX::Mfg::AM::Shared::FileHandler {

namespace {
const char* const kExtractionFailed = "Eror retrieving file from 3mf-file";
} // namespace

// A directory that does not exist counts as done. A failed deletion reaches only the assertion,
// since nothing is returned to the caller.
void DeleteDirectory(const TVX::UString& directoryPath)
{
    DBC_PRECONDITION(!directoryPath.empty());
    // An empty path names no directory; the platform might take it for the
    // current one.
    if (directoryPath.empty()) return;
    if (CFI_ask_directory_exist(directoryPath.utf8_str()) != CFI_SUCCESS) return;
    const bool bStatus = CFI_delete_directory_recursively(directoryPath.utf8_str()) == CFI_SUCCESS;
    DBC_ASSERT_C(bStatus, "Failed to delete directory !");
}

TVX::UString ExtractZipEntry(const char* directory, const char* fileName,
                             const TVX::System::CFI::ZipFile* zipReader, const TVX::UString& entryName)
{
    DBC_PRECONDITION(zipReader != nullptr);
    PlatformText merged;
    if (CFI_merge_filespec(directory, fileName, -1, merged.Out()) != CFI_SUCCESS || merged.empty()) {
        MFG_RAISE(ErrorCode::Failed, kExtractionFailed);
    }
    const TVX::UString targetPath = merged.str();
    if (!zipReader) MFG_RAISE(ErrorCode::Failed, kExtractionFailed);
    const int result = zipReader->ExtractEntry(entryName, true, targetPath);
    if (result != 0) MFG_RAISE(result, kExtractionFailed);
    return targetPath;
}

TVX::UString ExtractFileToDir(const TVX::UString& zipFile, const TVX::UString& fileToExtract,
                              const TVX::UString& exportDirectory)
{
    DBC_PRECONDITION(!zipFile.empty());
    DBC_PRECONDITION(!fileToExtract.empty());
    DBC_PRECONDITION(CFI_ask_directory_exist(exportDirectory.utf8_str()) == CFI_SUCCESS);

    TVX::System::CFI::ZipFile package(zipFile);
    TVX::UString resourceFilePath;
    for (const auto& entry : package.GetEntries()) {
        // The match is on the end of the entry name, and the first hit in package order wins.
        // Asking for "a.png" finds "Metadata/a.png" and writes it as "a.png" in exportDirectory,
        // because the target is joined from fileToExtract, not from the entry's own name.
        if (entry.name.ends_with(fileToExtract)) {
            resourceFilePath = ExtractZipEntry(exportDirectory.utf8_str(), fileToExtract.utf8_str(), &package, entry.name);
            break;
        }
    }
    DBC_POSTCONDITION(!resourceFilePath.empty());
    return resourceFilePath;
}

int GetDateModified(const TVX::UString& path)
{
    int created = 0;
    int modified = 0;
    int accessed = 0;
    const int result = CFI_ask_file_dates(path.utf8_str(), -1, &created, &modified, &accessed);
    DBC_ASSERT(result == CFI_SUCCESS);
    return modified;
}

TVX::UString GetFileNameWithoutExt(const TVX::UString& filePath)
{
    DBC_PRECONDITION(!filePath.empty());
    TVX::UString fileNameNoExt;
    PlatformText simpleName;
    PlatformText withoutExtension;
    // The second call needs the first one's text, so && skips it when the first fails; the name
    // then stays empty and meets the assertion below.
    if (CFI_get_simple_name(filePath.utf8_str(), -1, simpleName.Out()) == CFI_SUCCESS &&
        CFI_remove_extension(simpleName.c_str(), -1, withoutExtension.Out()) == CFI_SUCCESS) {
        fileNameNoExt = withoutExtension.str();
    }
    DBC_ASSERT_C(!fileNameNoExt.empty(), "Failed to get filename without extension for the filepath !");
    return fileNameNoExt;
}

TVX::UString GetParentDirectory(const TVX::UString& filePath)
{
    DBC_PRECONDITION(!filePath.empty());
    TVX::UString parentDirectory;
    PlatformText directory;
    if (CFI_ask_directory(filePath.utf8_str(), -1, directory.Out()) == CFI_SUCCESS) parentDirectory = directory.str();
    DBC_ASSERT_C(!parentDirectory.empty(), "Failed to get parent directory !");
    return parentDirectory;
}

int ReadNextDirectoryEntry(int handle, CFI_header_s* header)
{
    // The result is kept in a local so that the previous case setting is back in place before the
    // caller sees the entry.
    const int state = CFI_disable_upper_lower_processing();
    const int result = CFI_read_next_directory_entry(handle, nullptr, header);
    CFI_restore_upper_lower_processing(state);
    return result;
}

void AddUniqueFileName(std::vector<TVX::UString, TVX::Memory::SMAlloc<TVX::UString>>& names, const TVX::UString& name)
{
    // Linear scan, so a listing costs quadratic time in its number of names. The first spelling
    // stays: "Part.stl" followed by "PART.STL" leaves only "Part.stl".
    for (const auto& existing : names) {
        if (existing.equal_i(name)) return;
    }
    names.push_back(name);
}

std::vector<TVX::UString, TVX::Memory::SMAlloc<TVX::UString>>
GetFilesFromDirectory(const TVX::UString& dirPath, const TVX::UString& extension)
{
    DBC_PRECONDITION(!dirPath.empty());
    std::vector<TVX::UString, TVX::Memory::SMAlloc<TVX::UString>> names;
    // A directory that is missing or cannot be opened gives the same empty list as one without
    // matching files.
    if (CFI_ask_directory_exist(dirPath.utf8_str()) != CFI_SUCCESS) return names;

    int handle = -1;
    if (CFI_open_directory(dirPath.utf8_str(), 8192, nullptr, &handle) != CFI_SUCCESS || handle < 0) return names;

    CFI_header_s header;
    // Any nonzero result ends the loop, and the names gathered so far are returned.
    while (ReadNextDirectoryEntry(handle, &header) == 0) {
        DBC_ASSERT(header.h_nam != nullptr);
        if (header.h_nam != nullptr) {
            const TVX::UString name(header.h_nam);
            if (extension.empty() || CFI_is_extension_found(header.h_nam, extension.utf8_str())) {
                AddUniqueFileName(names, name);
            }
        }
        // Runs for each entry read, including skipped ones, before the header is filled again.
        CFI_free_file_header(&header);
    }
    CFI_close_file(handle, 0);
    return names;
}

} // namespace TVX::Mfg::AM::Shared::FileHandler
