#pragma once
// How a reading takes the lasers a toolpath resource assigns. The toolpath
// holds no laser, exactly as it holds no modifier: a profile or segment on
// any laser but the default is refused, or, with lasers ignored, read
// without its assignment and listed as dropped.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "quorv/Memory.h"
#include "toolpath/tp3mfx/LaserSources.h"
#include "toolpath/tp3mfx/ModelPart.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

class LaserUse {
public:
    /// Takes the resource's lasers and its profiles' laser indices. A
    /// profile on another laser than the default raises 4300113 "Cannot
    /// read MODEL: the toolpath profile 'NAME' is for laser L, ..." unless
    /// bIgnore, which lists it as "profile 'NAME': laser L".
    LaserUse(const ResourceRecord& resource, const std::string& modelPart, bool bIgnore);
    LaserUse(const LaserUse&) = delete;
    LaserUse& operator=(const LaserUse&) = delete;

    const LaserSources& Sources() const { return m_sources; }
    bool Ignores() const { return m_bIgnore; }
    /// The laser of a segment of the profile at nProfile: its own
    /// laserindex, else the profile's, else the default.
    LaserIndex Resolve(std::size_t nProfile, const LaserIndex& segment) const;
    bool IsDefault(const LaserIndex& laser) const { return laser == m_sources.DefaultLaser(); }
    /// Why a segment whose own laserindex puts it on laser is refused (a
    /// profile on another laser is refused before any segment is read).
    std::string RefusalOfSegment(std::int64_t laser) const;
    /// Lists the segments a read of the layer part dropped the laser of, by
    /// laser; a later read of the same part that drops any replaces its
    /// lines. Safe to call from several threads.
    void DropSegments(const std::string& partName, const std::map<std::int64_t, std::uint64_t>& segmentsByLaser);
    /// The profiles' lines, then one line per layer part and laser, the
    /// parts by name: "PART: N segments on laser L".
    TVX::vector<std::string> Dropped() const;
    /// Lists what previous dropped too: a reading of the same toolpath before
    /// its package was written anew.
    void KeepDroppedOf(const LaserUse& previous);

private:
    std::string DefaultText() const;

    LaserSources m_sources;
    /// By profile position: its laserindex and name.
    std::vector<LaserIndex> m_profileLasers;
    std::vector<std::string> m_profileNames;
    const bool m_bIgnore;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_droppedProfiles;
    std::map<std::string, std::vector<std::string>> m_droppedSegments;
};

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
