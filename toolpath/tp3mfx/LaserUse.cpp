/*
 * Decides for one reading which laser a profile or segment is on, and what becomes of those not on
 * the default. The constructor settles the profiles; layer reads then call Resolve and IsDefault
 * for a segment and hand their counts to DropSegments, and Dropped lists what was given up. The
 * laser data does not change after construction and is read without a lock, while m_mutex guards
 * the two dropped lists.
 */
#include "toolpath/tp3mfx/LaserUse.h"

#include "foundation/Errors.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath3MFX"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

LaserUse::LaserUse(const ResourceRecord& resource, const std::string& modelPart, bool bIgnore)
    : m_sources(resource.lasers), m_bIgnore(bIgnore)
{
    for (const auto& profile : resource.profiles) {
        m_profileLasers.push_back(profile.laserIndex);
        m_profileNames.push_back(profile.name);
        const LaserIndex laser = profile.laserIndex ? profile.laserIndex : m_sources.DefaultLaser();
        // Two empty values compare equal, so with several lasers and no default a profile without
        // laserindex passes, while one with an index does not. Past this test laser therefore
        // holds a value and may be dereferenced.
        if (IsDefault(laser)) continue;
        if (!bIgnore) {
            MFG_RAISE(ErrorCode::Failed,
                      "Cannot read %s: the toolpath profile '%s' is for laser %lld, which the toolpath cannot hold (%s); "
                      "read with lasers ignored to drop the profile's laser assignment",
                      modelPart.c_str(), profile.name.c_str(), static_cast<long long>(*laser), DefaultText().c_str());
        }
        m_droppedProfiles.push_back("profile '" + profile.name + "': laser " + std::to_string(*laser));
    }
}

std::string LaserUse::DefaultText() const
{
    const LaserIndex laser = m_sources.DefaultLaser();
    if (!laser) return "it takes no laser but the default, and the lasersources name none";
    return "it takes no laser but the default, laser " + std::to_string(*laser);
}

LaserIndex LaserUse::Resolve(std::size_t nProfile, const LaserIndex& segment) const
{
    // With default 0 and a profile on laser 2, a segment without its own index resolves to 2, and
    // one with laserindex 0 is back on the default. A position past the profiles falls through to
    // the default.
    if (segment) return segment;
    if (nProfile < m_profileLasers.size() && m_profileLasers[nProfile]) return m_profileLasers[nProfile];
    return m_sources.DefaultLaser();
}

std::string LaserUse::RefusalOfSegment(std::int64_t laser) const
{
    return "the segment's laserindex puts it on laser " + std::to_string(laser) + ", which the toolpath cannot hold (" +
           DefaultText() + "); read with lasers ignored to drop the segment's laser assignment";
}

void LaserUse::DropSegments(const std::string& partName, const std::map<std::int64_t, std::uint64_t>& segmentsByLaser)
{
    // A part read again gives the same lines; one read again after its
    // package was written anew holds no lasers, and the lines it had stay.
    if (segmentsByLaser.empty()) return;
    std::vector<std::string> lines;
    for (const auto& [laser, nSegments] : segmentsByLaser) {
        lines.push_back(partName + ": " + std::to_string(nSegments) + (nSegments == 1 ? " segment" : " segments") +
                        " on laser " + std::to_string(laser));
    }
    // The lines are built before locking, so other threads wait only for the assignment.
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_droppedSegments[partName] = std::move(lines);
}

TVX::vector<std::string> LaserUse::Dropped() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    TVX::vector<std::string> dropped(m_droppedProfiles.begin(), m_droppedProfiles.end());
    for (const auto& part : m_droppedSegments) dropped.insert(dropped.end(), part.second.begin(), part.second.end());
    return dropped;
}

void LaserUse::KeepDroppedOf(const LaserUse& previous)
{
    // Locking the same mutex twice would be undefined behaviour, hence the early return.
    // scoped_lock takes both without deadlock even when two threads copy in opposite directions.
    if (&previous == this) return;
    std::scoped_lock lock(m_mutex, previous.m_mutex);
    // The copies replace what this object had listed, so the call belongs before the reads whose
    // drops are to be added.
    m_droppedProfiles = previous.m_droppedProfiles;
    m_droppedSegments = previous.m_droppedSegments;
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
