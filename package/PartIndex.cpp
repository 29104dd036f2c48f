/*
 * Indexes a package's entries by case-folded name, so that parts can be looked up without walking
 * the archive. The entries stay in archive order in m_entries and the map holds only positions in
 * it; the pointers handed out lead into that vector and last no longer than the index.
 */
#include "package/PartIndex.h"

#include <algorithm>
#include <limits>

#include "package/PartNames.h"

namespace TVX::Mfg::AM::Shared::Package {

namespace {

using TVX::System::CFI::ZipFile;

constexpr std::uint64_t kMaximumExpansion = 256;
// The floor applies up to 4096 compressed bytes (4096 * 256 = 1 MiB); an entry of 5000 may yield
// 1280000.
constexpr std::uint64_t kSmallPartBytes = 1 << 20;

/// The entry name of an absolute part name.
std::string_view EntryNameOf(std::string_view partName)
{
    return partName.empty() || partName[0] != '/' ? partName : partName.substr(1);
}

} // namespace

PartIndex::PartIndex(const ZipFile& package) : m_entries(package.GetEntries())
{
    m_byName.reserve(m_entries.size());
    for (std::size_t n = 0; n < m_entries.size(); ++n) m_byName.emplace(FoldCase(m_entries[n].name.str()), n);
}

const ZipFile::Entry* PartIndex::Find(std::string_view partName) const
{
    const std::string_view entryName = EntryNameOf(partName);
    const auto range = m_byName.equal_range(FoldCase(std::string(entryName)));
    const ZipFile::Entry* pFirst = nullptr;
    for (auto found = range.first; found != range.second; ++found) {
        const ZipFile::Entry& entry = m_entries[found->second];
        if (entry.name.str() == entryName) return &entry;
        // Equal keys come in no promised order, so the lowest position is sought to give the first
        // in the archive.
        if (!pFirst || found->second < static_cast<std::size_t>(pFirst - m_entries.data())) pFirst = &entry;
    }
    return pFirst;
}

const ZipFile::Entry* PartIndex::FirstEndingWith(std::string_view suffix) const
{
    for (const auto& entry : m_entries) {
        const std::string& name = entry.name.str();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

std::uint64_t PartIndex::ReadLimit(const ZipFile::Entry& entry)
{
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // Multiplying here would overflow and wrap to a small limit.
    if (entry.compressedSize > most / kMaximumExpansion) return most;
    return std::max(kSmallPartBytes, entry.compressedSize * kMaximumExpansion);
}

} // namespace TVX::Mfg::AM::Shared::Package
