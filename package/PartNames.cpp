/*
 * Turns the targets written in relationships into absolute part names and derives the name of a
 * part's relationships part. ResolvePartName joins the target to the source's folder, cleans the
 * path by segments and decodes it last; PartIndex then folds case with FoldCase when it compares
 * such names.
 */
#include "package/PartNames.h"

#include <algorithm>
#include <vector>

namespace TVX::Mfg::AM::Shared::Package {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Percent-encoding decoded, but for the octets that would change the
/// name's structure; a '%' not followed by two hex digits stays as it is.
std::string DecodePercents(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t n = 0; n < text.size(); ++n) {
        // Both digits must exist: a "%4" at the end of the text stays as written.
        const int high = text[n] == '%' && n + 2 < text.size() ? HexValue(text[n + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[n + 2]) : -1;
        const int octet = high * 16 + low;
        // "%41" gives 4 * 16 + 1 = 65 and becomes "A"; "%2F" gives 47, a slash, so its "%" is
        // copied and the two digits follow as plain text.
        if (high < 0 || low < 0 || octet == '/' || octet == '\\' || octet == 0) {
            decoded.push_back(text[n]);
            continue;
        }
        decoded.push_back(static_cast<char>(octet));
        n += 2;
    }
    return decoded;
}

/// The path's segments with "." and empty ones dropped and ".." taking
/// the one before it (none above the package root).
std::vector<std::string_view> Segments(std::string_view path)
{
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        // Steps past the slash; after the last segment start exceeds the size, which ends the
        // loop.
        start = end + 1;
    }
    return segments;
}

} // namespace

std::string ResolvePartName(std::string_view sourcePart, std::string_view target)
{
    const std::string_view reference = target.substr(0, target.find('#'));
    std::string path;
    // From "/3D/3dmodel.model", the target "../Toolpath/a%20b.xml#x" becomes
    // "/3D/../Toolpath/a%20b.xml" and in the end "/Toolpath/a b.xml".
    if (reference.empty() || reference[0] != '/') {
        const std::size_t slash = sourcePart.rfind('/');
        if (slash != std::string_view::npos) path.assign(sourcePart.substr(0, slash + 1));
    }
    path.append(reference);
    std::string resolved;
    for (const std::string_view segment : Segments(path)) resolved.append("/").append(segment);
    return resolved.empty() ? "/" : DecodePercents(resolved);
}

std::string RelationshipsPartName(std::string_view sourcePart)
{
    const std::size_t slash = sourcePart.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == sourcePart.size()) return "/_rels/.rels";
    std::string name(sourcePart.substr(0, slash + 1));
    return name.append("_rels/").append(sourcePart.substr(slash + 1)).append(".rels");
}

std::string FoldCase(std::string text)
{
    // Spelled out rather than left to tolower, so that the locale has no say and bytes of UTF-8
    // characters pass unchanged.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

} // namespace TVX::Mfg::AM::Shared::Package
