#include "InputKind.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>

#include "quorv/ZipFile.h"

namespace Inspect {

namespace {

constexpr const char kWzaMagic[] = "VyNDRAKE";
constexpr const char kKitMagic[] = "MWKITBIN";
constexpr const char kCliHeader[] = "$$HEADERSTART";
constexpr const char kZipMagic[] = "PK\x03\x04";
constexpr std::size_t kProbeBytes = 64;
/// How much of a relationships part is searched: far more than the
/// relationships of any real package before its first layer part, and a
/// bound on the time a hostile part's inflation can take.
constexpr std::uint64_t kMostRelationshipBytes = 64ull << 20;
/// The relationship types by which a toolpath-extension model part names its
/// layer parts, the current one and the earlier drafts' one; quoted as they
/// stand in a relationship's Type attribute.
constexpr const char* kLayerRelationships[] = {
    "\"http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03/layer\"",
    "'http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03/layer'",
    "\"http://schemas.microsoft.com/3dmanufacturing/2019/05/toolpath\"",
    "'http://schemas.microsoft.com/3dmanufacturing/2019/05/toolpath'",
};

std::string FirstBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(kProbeBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(in ? bytes.size() : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool EndsWith(const std::string& text, const std::string& suffix, bool bIgnoreCase)
{
    if (text.size() < suffix.size()) return false;
    for (std::size_t n = 0; n < suffix.size(); ++n) {
        const char a = text[text.size() - suffix.size() + n];
        const char b = suffix[n];
        if (bIgnoreCase ? std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b))
                        : a != b) {
            return false;
        }
    }
    return true;
}

/// A CLI header may follow a byte-order mark and blank space.
bool IsCliHeader(const std::string& bytes)
{
    std::size_t n = StartsWith(bytes, "\xEF\xBB\xBF") ? 3 : 0;
    while (n < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[n]))) ++n;
    return bytes.compare(n, std::strlen(kCliHeader), kCliHeader) == 0;
}

bool HoldsLayerRelationship(const std::string& text)
{
    for (const char* type : kLayerRelationships) {
        if (text.find(type) != std::string::npos) return true;
    }
    return false;
}

/// The relationships part of a model part names a layer part within its
/// first kMostRelationshipBytes. Streams the part, keeping only as much of
/// the text before each piece as a type split across two pieces needs.
bool RelatesLayerParts(const TVX::System::CFI::ZipFile& zip, const TVX::UString& relationships)
{
    std::size_t longest = 0;
    for (const char* type : kLayerRelationships) longest = std::max(longest, std::strlen(type));
    std::string window;
    bool bFound = false;
    std::uint64_t nRead = 0;
    zip.ReadEntry(relationships, [&](const char* pBytes, std::size_t nBytes) {
        window.append(pBytes, nBytes);
        nRead += nBytes;
        bFound = HoldsLayerRelationship(window);
        if (window.size() > longest) window.erase(0, window.size() - longest);
        return !bFound && nRead < kMostRelationshipBytes;
    });
    return bFound;
}

InputKind ZipKind(const std::string& path)
{
    try {
        const TVX::System::CFI::ZipFile zip(path);
        bool bModel = false;
        bool bLayers = false;
        for (const auto& entry : zip.GetEntries()) {
            const std::string name = entry.name.str();
            if (EndsWith(name, "Toolpath.model", false)) return InputKind::Toolpath3mf;
            bModel = bModel || EndsWith(name, ".model", true);
            bLayers = bLayers || (EndsWith(name, ".model.rels", true) && RelatesLayerParts(zip, entry.name));
        }
        if (bLayers) return InputKind::Toolpath3mfx;
        return bModel ? InputKind::BuildPackage3mf : InputKind::Unknown;
    } catch (const std::exception&) {
        return InputKind::Unknown;
    }
}

} // namespace

InputKind DetectInputKind(const std::string& path)
{
    const std::string bytes = FirstBytes(path);
    if (StartsWith(bytes, kWzaMagic)) return InputKind::Wza;
    if (StartsWith(bytes, kKitMagic)) return InputKind::KitFile;
    if (StartsWith(bytes, kZipMagic)) return ZipKind(path);
    if (IsCliHeader(bytes)) return InputKind::Cli;
    return InputKind::Unknown;
}

bool IsToolpathKind(InputKind kind)
{
    return kind == InputKind::Wza || kind == InputKind::Toolpath3mf || kind == InputKind::KitFile ||
           kind == InputKind::Toolpath3mfx;
}

} // namespace Inspect
