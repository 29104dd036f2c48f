#pragma once
// Helpers of FileHandler that other components of the library use.
#include <vector>

#include "quorv/Cfi.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared {

/// Owns text the platform handed out and releases it with SM_free.
class PlatformText {
public:
    PlatformText() = default;
    /// Takes over text the platform returned.
    explicit PlatformText(char* text) : m_text(text) {}
    ~PlatformText() { SM_free(m_text); }
    PlatformText(const PlatformText&) = delete;
    PlatformText& operator=(const PlatformText&) = delete;

    /// The out-argument for a platform call; releases what was held.
    char** Out()
    {
        SM_free(m_text);
        m_text = nullptr;
        return &m_text;
    }
    bool empty() const { return m_text == nullptr || *m_text == '\0'; }
    TVX::UString str() const { return TVX::UString(m_text); }
    const char* c_str() const { return m_text ? m_text : ""; }

private:
    char* m_text = nullptr;
};

namespace FileHandler {

/// Extracts entryName of the package to directory joined with fileName and
/// returns that path. A failed join raises 4300113 and a failed extraction
/// the zip's code, both with "Eror retrieving file from 3mf-file".
TVX::UString ExtractZipEntry(const char* directory, const char* fileName,
                             const TVX::System::CFI::ZipFile* zipReader, const TVX::UString& entryName);

/// Reads the next directory entry with the platform's case conversion off.
int ReadNextDirectoryEntry(int handle, CFI_header_s* header);

/// Appends name unless an entry equals it ignoring case.
void AddUniqueFileName(std::vector<TVX::UString, TVX::Memory::SMAlloc<TVX::UString>>& names, const TVX::UString& name);

} // namespace FileHandler
} // namespace TVX::Mfg::AM::Shared
