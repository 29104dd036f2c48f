#pragma once
// One slice's contour repair as the tools run it: the open lines are kept
// as they were read, the contours are repaired, and what the repair
// rejects is kept with its reason.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Mfg_AM_Shared_FixPolyline.h"

namespace Inspect {

class MessageList : public TVX::Mfg::AM::Shared::ILogger {
public:
    int Log(const char* message, std::int32_t) override
    {
        m_messages.emplace_back(message);
        return 0;
    }
    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    std::vector<std::string> m_messages;
};

/// Owns what it holds and releases it with itself.
struct RepairedSlice {
    TVX::Mfg::AM::Shared::PolylineVector usable;
    TVX::Mfg::AM::Shared::PolylineVector rejected;
    TVX::Mfg::AM::Shared::PolylineVector openLines;
    MessageList log;
    bool result = false;

    /// Takes the polylines out of polylines.
    explicit RepairedSlice(TVX::Mfg::AM::Shared::PolylineVector& polylines) { usable.swap(polylines); }
    /// bClosedLinesAreContours: see TakeOpenLines (for a binary file).
    void Repair(bool bClosedLinesAreContours)
    {
        openLines = TVX::Mfg::AM::Shared::TakeOpenLines(usable, bClosedLinesAreContours);
        result = TVX::Mfg::AM::Shared::PolylineFixing(usable, rejected, &log);
    }
    /// The reason of each rejected polyline (see RejectionReason), "invalid
    /// contour" where the check gives none.
    static std::string ReasonOf(const TVX::Mfg::AM::Shared::IPolyline* pPolyline)
    {
        const char* reason = TVX::Mfg::AM::Shared::RejectionReason(pPolyline);
        return reason ? reason : "invalid contour";
    }
    /// The rejections counted by reason, in the order the reasons first occur.
    std::vector<std::pair<std::string, std::size_t>> ReasonCounts() const
    {
        std::vector<std::pair<std::string, std::size_t>> counts;
        for (const auto* pPolyline : rejected) {
            const std::string reason = ReasonOf(pPolyline);
            auto found = counts.begin();
            while (found != counts.end() && found->first != reason) ++found;
            if (found == counts.end()) {
                counts.emplace_back(reason, 1);
            } else {
                ++found->second;
            }
        }
        return counts;
    }
    ~RepairedSlice()
    {
        TVX::Mfg::AM::Shared::FreePolylines(usable);
        TVX::Mfg::AM::Shared::FreePolylines(rejected);
        TVX::Mfg::AM::Shared::FreePolylines(openLines);
    }
    RepairedSlice(const RepairedSlice&) = delete;
    RepairedSlice& operator=(const RepairedSlice&) = delete;
};

} // namespace Inspect
