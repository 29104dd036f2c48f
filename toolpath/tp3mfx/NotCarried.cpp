#include "toolpath/tp3mfx/NotCarried.h"

#include <cstring>

#include "toolpath/tp3mfx/XmlPart.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

namespace {

/// By Loss: what is not carried, and what the count counts.
constexpr const char* kWhat[] = {
    "laser sources (<lasersources>), the toolpath holds no laser: lasers",
    "toolpath data (<toolpathdata>): elements and attributes",
    "layer data (<data>): layers",
    "tags (tag of segments, points and hatches): tags",
    "time predictions (timeprediction, jumpprediction of segments): predictions",
    "vendor profile attributes (of other namespaces): attributes",
    "vendor attributes of layers, segments, points and hatches (of other namespaces): attributes",
    "jumpspeed of profiles: profiles",
    "laserfocus of profiles: profiles",
    "wait times (prewaittime, postwaittime) of profiles: attributes",
    "deposition values (depositionspeed, beadwidth, beadheight) of profiles: attributes",
    "profiles without laserpower, read with a laser power of 0: profiles",
};
static_assert(sizeof kWhat / sizeof kWhat[0] == static_cast<std::size_t>(Loss::Count));

bool IsOneOf(const char* name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names) {
        if (std::strcmp(name, candidate) == 0) return true;
    }
    return false;
}

} // namespace

bool NotCarried::IsEmpty() const
{
    for (const std::uint64_t count : m_counts) {
        if (count != 0) return false;
    }
    return true;
}

TVX::vector<std::string> NotCarried::Lines() const
{
    TVX::vector<std::string> lines;
    for (std::size_t n = 0; n < m_counts.size(); ++n) {
        if (m_counts[n] != 0) lines.push_back(std::string(kWhat[n]) + " " + std::to_string(m_counts[n]));
    }
    return lines;
}

void CountProfileLosses(const char** attributes, NotCarried& notCarried)
{
    bool bPower = false;
    for (const char** pName = attributes; *pName; pName += 2) {
        const char* name = *pName;
        if (std::strchr(name, ' ')) {
            notCarried.Add(Loss::VendorProfileAttributes);
        } else if (std::strcmp(name, "laserpower") == 0) {
            bPower = true;
        } else if (std::strcmp(name, "jumpspeed") == 0) {
            notCarried.Add(Loss::JumpSpeed);
        } else if (std::strcmp(name, "laserfocus") == 0) {
            notCarried.Add(Loss::LaserFocus);
        } else if (IsOneOf(name, {"prewaittime", "postwaittime"})) {
            notCarried.Add(Loss::WaitTimes);
        } else if (IsOneOf(name, {"depositionspeed", "beadwidth", "beadheight"})) {
            notCarried.Add(Loss::DepositionValues);
        }
    }
    if (!bPower) notCarried.Add(Loss::ProfileWithoutPower);
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
