/*
 * Decides what a file is from its content, never from its extension. DetectFileKind takes a short
 * probe from the start of the file and compares it with known signatures; only a zip archive is
 * opened further, first for its entry names and then for the relationships of its root model part.
 * Failures to open or parse do not leave as exceptions from the package checks: they are caught,
 * acknowledged and turned into text for the optional pReason. That text can also be set when a
 * kind is found, so callers must go by the returned kind.
 */
#include "Mfg_AM_Shared_FileKind.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "foundation/Errors.h"
#include "package/PartIndex.h"
#include "package/Relationships.h"
#include "quorv/ZipFile.h"
#include "toolpath/tp3mfx/PackageNames.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_FileKind"

namespace TVX::Mfg::AM::Shared {

namespace {

using TVX::System::CFI::ZipFile;

constexpr const char kWzaMagic[] = "VyNDRAKE";
constexpr const char kKitMagic[] = "MWKITBIN";
constexpr const char kCliHeader[] = "$$HEADERSTART";
// The signature of a zip's first local file header. An archive without entries starts with another
// record and does not match.
constexpr const char kZipMagic[] = "PK\x03\x04";
// Also bounds the blank space allowed before a CLI header: its 13 characters must lie wholly
// within the probe, so at most 51 blanks may precede it, or 48 after a byte-order mark.
constexpr std::size_t kProbeBytes = 64;
// Errors raised with these settings do not leave this file; RelatesLayerParts turns them into
// reason text.
const Package::PartErrors kDetectionErrors{ErrorCode::Failed, TESSSHARED_COMPONENT, true};

/// Why the file cannot be opened, in the system's words where it gives them.
std::string OpenFailure(const std::string& path, int error)
{
    std::error_code status;
    // Only a definite absence counts: when the check itself fails, status is set and the error of
    // the open is reported instead.
    if (!std::filesystem::exists(path, status) && !status) {
        return std::make_error_code(std::errc::no_such_file_or_directory).message();
    }
    if (error != 0) return std::error_code(error, std::generic_category()).message();
    return "the file cannot be opened";
}

/// The first bytes of the file; false, with why in reason, when it cannot
/// be opened or read (a folder opens as a stream on some systems).
bool FirstBytes(const std::string& path, std::string& bytes, std::string& reason)
{
    std::error_code status;
    if (std::filesystem::is_directory(path, status)) {
        reason = std::make_error_code(std::errc::is_a_directory).message();
        return false;
    }
    // A stream need not set errno when it fails to open, so a value left by an earlier call must
    // not be taken for the cause.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = OpenFailure(path, errno);
        return false;
    }
    bytes.assign(kProbeBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the probe makes read fail but still counts what it got: a 10-byte file
    // leaves 10 bytes here, an empty one none, and no padding zeros reach the comparisons.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return true;
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool EndsWith(const std::string& text, const std::string& suffix, bool bIgnoreCase)
{
    if (text.size() < suffix.size()) return false;
    for (std::size_t n = 0; n < suffix.size(); ++n) {
        const char a = text[text.size() - suffix.size() + n];
        const char b = suffix[n];
        // The casts matter: tolower is undefined for negative values, which a plain char outside
        // ASCII may have.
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
    // n may equal the size when all is blank; compare accepts that position and finds the empty
    // rest unequal.
    return bytes.compare(n, std::strlen(kCliHeader), kCliHeader) == 0;
}

/// Whether the root model part relates toolpath-extension layer parts.
/// Relationships that cannot be read relate none; why goes to pReason.
bool RelatesLayerParts(const ZipFile& zip, const Package::PartIndex& index, std::string* pReason)
{
    try {
        // Two steps: the package's own relationships name the root model part, then that part's
        // relationships are searched for layers.
        const std::string model = Package::FirstTarget(
            Package::ReadRelationships(zip, index, {"/", kDetectionErrors}), Package::kModelRelationship);
        if (model.empty()) return false;
        const auto relationships = Package::ReadRelationships(zip, index, {model, kDetectionErrors});
        return std::any_of(relationships.begin(), relationships.end(),
                           [](const Package::Relationship& relationship) { return Tp3mfx::IsLayerRelationship(relationship.type); });
    } catch (const std::exception& caught) {
        MFG_CAPTURE(caught).Acknowledge();
        if (pReason) *pReason = caught.what();
        return false;
    }
}

/// The kind of the zip archive's package; Unknown, with why in pReason, for
/// one that holds no model or whose parts cannot be read.
FileKind PackageKind(const ZipFile& zip, std::string* pReason)
{
    try {
        const Package::PartIndex index(zip);
        bool bModel = false;
        for (const auto& entry : index.Entries()) {
            const std::string& name = entry.name.str();
            // Settles the kind at once, while another model part is only remembered, since a
            // toolpath entry may still follow it in the archive.
            if (EndsWith(name, "Toolpath.model", false)) return FileKind::Toolpath3mf;
            bModel = bModel || EndsWith(name, ".model", true);
        }
        // Asked before bModel, because a package with layer parts has a model part too and would
        // otherwise pass for a build package. If the relationships cannot be read, the answer is
        // false and bModel decides.
        if (RelatesLayerParts(zip, index, pReason)) return FileKind::Toolpath3mfx;
        if (bModel) return FileKind::BuildPackage3mf;
        if (pReason) *pReason = "the zip archive holds no 3MF model part";
    } catch (const std::exception& caught) {
        MFG_CAPTURE(caught).Acknowledge();
        if (pReason) *pReason = caught.what();
    }
    return FileKind::Unknown;
}

FileKind ZipKind(const std::string& path, std::string* pReason)
{
    // Declared outside the try so that only opening the archive gets the message below; later
    // failures keep the text PackageKind gives them.
    std::unique_ptr<ZipFile> zip;
    try {
        zip = std::make_unique<ZipFile>(path);
    } catch (const std::exception& caught) {
        MFG_CAPTURE(caught).Acknowledge();
        // The archive's own message only names the file.
        if (pReason) *pReason = "it starts as a zip archive whose directory cannot be read: truncated or damaged";
        return FileKind::Unknown;
    }
    return PackageKind(*zip, pReason);
}

} // namespace

FileKind DetectFileKind(const std::string& path, std::string* pReason)
{
    std::string bytes;
    std::string reason;
    if (!FirstBytes(path, bytes, reason)) {
        if (pReason) *pReason = reason;
        return FileKind::Unknown;
    }
    if (bytes.empty()) {
        if (pReason) *pReason = "the file is empty";
        return FileKind::Unknown;
    }
    // The signatures differ in their first character, so at most one can match.
    if (StartsWith(bytes, kWzaMagic)) return FileKind::Wza;
    if (StartsWith(bytes, kKitMagic)) return FileKind::KitFile;
    if (StartsWith(bytes, kZipMagic)) return ZipKind(path, pReason);
    if (IsCliHeader(bytes)) return FileKind::Cli;
    if (pReason) *pReason = "its first bytes are those of no file this library reads";
    return FileKind::Unknown;
}

} // namespace TVX::Mfg::AM::Shared
