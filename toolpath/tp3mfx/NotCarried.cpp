/*
 * Turns tallies of what a toolpath cannot hold into readable lines. CountProfileLosses walks one
 * profile's attributes and adds to the counts; IsEmpty and Lines read the same counts back, so
 * Lines gives nothing exactly when IsEmpty is true. A Loss value is the index both of a count in
 * m_counts and of its wording in kTexts, so the two must keep the order of the enum.
 */
#include "toolpath/tp3mfx/NotCarried.h"

#include <cstring>

#include "toolpath/tp3mfx/XmlPart.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

namespace {

struct LossText {
    const char* what;
    const char* one;
    const char* many;
};

/// By Loss: what is not carried, and what the count counts.
constexpr LossText kTexts[] = {
    {"laser sources (<lasersources>)", "laser", "lasers"},
    {"toolpath data (<toolpathdata>)", "element or attribute", "elements and attributes"},
    {"layer data (<data>)", "layer", "layers"},
    {"tags (tag of segments, points and hatches)", "tag", "tags"},
    {"time predictions (timeprediction, jumpprediction of segments)", "prediction", "predictions"},
    {"vendor profile attributes (of other namespaces)", "attribute", "attributes"},
    {"vendor attributes and elements of layers, segments, points and hatches (of other namespaces)", "one", "in all"},
    {"jumpspeed of profiles", "profile", "profiles"},
    {"laserfocus of profiles", "profile", "profiles"},
    {"wait times (prewaittime, postwaittime) of profiles", "attribute", "attributes"},
    {"deposition values (depositionspeed, beadwidth, beadheight) of profiles", "attribute", "attributes"},
    {"profiles without laserpower, read with a laser power of 0", "profile", "profiles"},
};
// Compares the number of entries alone: two texts swapped would still compile and put the wrong
// words beside a count, so a new Loss needs its text at the same position.
static_assert(sizeof kTexts / sizeof kTexts[0] == static_cast<std::size_t>(Loss::Count));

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
        if (m_counts[n] == 0) continue;
        const LossText& text = kTexts[n];
        lines.push_back(std::string(text.what) + ": " + std::to_string(m_counts[n]) + " " +
                        (m_counts[n] == 1 ? text.one : text.many));
    }
    return lines;
}

void CountProfileLosses(const char** attributes, NotCarried& notCarried)
{
    bool bPower = false;
    // Names and values alternate up to a null pointer, so a step of 2 lands on names only.
    for (const char** pName = attributes; *pName; pName += 2) {
        const char* name = *pName;
        // An XML name cannot contain a space itself, so one here shows a name resolved with its
        // namespace.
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
    // Only the presence of laserpower matters here: a written value of 0 is not counted.
    if (!bPower) notCarried.Add(Loss::ProfileWithoutPower);
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
