#pragma once
// The lasers a toolpath resource declares in its <lasersources>: their
// indices, the sync groups that join them, and the default laser; and the
// checks that every laser and sync group named anywhere is declared. The
// scan fields are checked but not kept: the toolpath holds no laser.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace TVX::Mfg::AM::Shared::Tp3mfx {

/// A laser index as written; none where the attribute is absent.
using LaserIndex = std::optional<std::int64_t>;

/// The laserindex attribute of the element; raises Refusal for a value that
/// is no integer from 0 to 2147483647.
LaserIndex ReadLaserIndex(const char** attributes, const char* element);

/// The lasersync attribute of a segment; raises Refusal for a value that is
/// no integer from 1 to 2147483647.
std::optional<std::int64_t> ReadLaserSync(const char** attributes);

/// Every check raises Refusal (the reading adds part and line) naming the
/// element and value at fault.
class LaserSources {
public:
    /// <lasersources>, with its default; refuses a second one.
    void Begin(const char** attributes);
    /// <lasersource>: refuses an index declared before, and scan field
    /// bounds or an optical centre given in part, a maximum below its
    /// minimum, and a cornerradius not above 0, without bounds, or over
    /// half the field's shorter side.
    void AddSource(const char** attributes);
    /// <syncgroup>: refuses an id declared before; its lasers are resolved
    /// by End.
    void AddSyncGroup(const char** attributes);
    /// </lasersources>: refuses no lasersource, a default that names no
    /// declared laser, and a sync group naming one that is not declared.
    void End();

    /// A <lasersources> was read whole.
    bool IsDeclared() const { return m_bComplete; }
    /// Refuses an index that names no declared laser; without lasersources
    /// the toolpath has the single laser 0. owner: "the segment".
    void CheckLaser(std::int64_t index, const std::string& owner) const;
    /// Refuses a lasersync that names no declared sync group.
    void CheckSync(std::int64_t id) const;
    /// The laser that an element without laserindex uses: the default; else
    /// the only declared laser; 0 without lasersources; none for several
    /// lasers and no default.
    LaserIndex DefaultLaser() const;

private:
    bool m_bBegun = false;
    bool m_bComplete = false;
    LaserIndex m_default;
    std::unordered_set<std::int64_t> m_lasers;
    std::unordered_set<std::int64_t> m_syncGroups;
    /// Sync group id and laser index, resolved once every laser is declared.
    std::vector<std::pair<std::int64_t, std::int64_t>> m_syncMembers;
};

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
