#pragma once
// What a reading of a toolpath-extension package saw but the toolpath
// cannot hold: a count per kind of thing, so that a converter can say in
// one line per kind what it did not carry.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "quorv/Memory.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

enum class Loss : std::size_t {
    LaserSources,
    ToolpathData,
    LayerData,
    Tags,
    TimePredictions,
    VendorProfileAttributes,
    VendorAttributes,
    JumpSpeed,
    LaserFocus,
    WaitTimes,
    DepositionValues,
    ProfileWithoutPower,
    Count
};

class NotCarried {
public:
    void Add(Loss loss, std::uint64_t n = 1) { m_counts[static_cast<std::size_t>(loss)] += n; }
    void Add(const NotCarried& other)
    {
        for (std::size_t n = 0; n < m_counts.size(); ++n) m_counts[n] += other.m_counts[n];
    }
    std::uint64_t Count(Loss loss) const { return m_counts[static_cast<std::size_t>(loss)]; }
    bool IsEmpty() const;
    void Clear() { m_counts.fill(0); }
    /// One line per kind seen, in the order of Loss: "WHAT: N".
    TVX::vector<std::string> Lines() const;

private:
    std::array<std::uint64_t, static_cast<std::size_t>(Loss::Count)> m_counts{};
};

/// Counts the attributes of a profile the toolpath does not hold, given
/// the attributes as the part reader resolves them.
void CountProfileLosses(const char** attributes, NotCarried& notCarried);

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
