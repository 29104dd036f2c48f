/*
 * Collects the lasers and sync groups of one toolpath resource and answers whether a laser or
 * group named elsewhere is declared. Begin comes first, then AddSource and AddSyncGroup, then End.
 * The default and the members of the sync groups wait as plain numbers until End, because a laser
 * may be declared after the element that names it. The checks and DefaultLaser go by m_bComplete,
 * which End sets last, so before that they answer as if there were no lasersources. Bad input
 * leaves as a thrown Refusal.
 */
#include "toolpath/tp3mfx/LaserSources.h"

#include <algorithm>

#include "toolpath/tp3mfx/XmlPart.h"
#include "toolpath/tp3mfx/XsdNumbers.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

namespace {

/// The bounds of the schemas' 32-bit integer types.
constexpr std::int64_t kIntMin = -2147483648LL;
constexpr std::int64_t kIntMax = 2147483647LL;

/// The attribute as an integer in [minimum, maximum]; none when absent.
std::optional<std::int64_t> OptionalInteger(const char** attributes, const char* name, const std::string& element,
                                            std::int64_t minimum, std::int64_t maximum)
{
    // The value is held at 64 bits and then compared with the range, so 2147483648 is refused
    // rather than wrapped into 32 bits.
    const char* text = FindAttribute(attributes, name);
    if (!text) return std::nullopt;
    std::int64_t value = 0;
    if (!ParseInteger(text, value) || value < minimum || value > maximum) {
        throw Refusal(element + "'s " + name + " '" + text + "' is not an integer from " + std::to_string(minimum) +
                      " to " + std::to_string(maximum));
    }
    return value;
}

std::int64_t RequiredInteger(const char** attributes, const char* name, const std::string& element,
                             std::int64_t minimum, std::int64_t maximum)
{
    const auto value = OptionalInteger(attributes, name, element, minimum, maximum);
    if (!value) throw Refusal(element + " lacks its attribute " + name);
    return *value;
}

/// The names of the group's attributes present (bPresent) or absent.
std::string NamesOf(const char* const* names, const std::optional<std::int64_t>* values, std::size_t n, bool bPresent)
{
    // With only minx and maxx given, bPresent true yields "minx, maxx" and false yields "miny,
    // maxy".
    std::string text;
    for (std::size_t k = 0; k < n; ++k) {
        if (values[k].has_value() != bPresent) continue;
        text += (text.empty() ? "" : ", ") + std::string(names[k]);
    }
    return text;
}

/// An all-or-nothing group of attributes: true when all are given, false
/// when none is; refuses anything between.
bool WholeGroup(const char* const* names, const std::optional<std::int64_t>* values, std::size_t n,
                const std::string& element, const char* group)
{
    const auto given = static_cast<std::size_t>(std::count_if(values, values + n, [](const auto& v) { return v.has_value(); }));
    // Both whole cases leave here, 4 of 4 as true and 0 of 4 as false, so the refusal below has at
    // least one name for each of its two lists.
    if (given == 0 || given == n) return given == n;
    throw Refusal(element + " gives " + NamesOf(names, values, n, true) + " of its " + group + " but not " +
                  NamesOf(names, values, n, false) + ": they are given all or none");
}

void CheckField(const char** attributes, const std::string& element)
{
    // This order fixes the indices used below: 0 and 1 are the x range, 2 and 3 the y range. The
    // entries may be dereferenced only when bBounds is true.
    static const char* const kBounds[] = {"minx", "maxx", "miny", "maxy"};
    std::optional<std::int64_t> bounds[4];
    for (std::size_t k = 0; k < 4; ++k) bounds[k] = OptionalInteger(attributes, kBounds[k], element, kIntMin, kIntMax);
    const bool bBounds = WholeGroup(kBounds, bounds, 4, element, "scan field bounds");
    // Equal limits pass and make a side of length 0; such a field can take no cornerradius, since
    // even the smallest, 1, needs a side of 2.
    if (bBounds && *bounds[1] < *bounds[0]) {
        throw Refusal(element + "'s maxx " + std::to_string(*bounds[1]) + " lies below its minx " + std::to_string(*bounds[0]));
    }
    if (bBounds && *bounds[3] < *bounds[2]) {
        throw Refusal(element + "'s maxy " + std::to_string(*bounds[3]) + " lies below its miny " + std::to_string(*bounds[2]));
    }
    static const char* const kCentre[] = {"centerx", "centery"};
    std::optional<std::int64_t> centre[2];
    for (std::size_t k = 0; k < 2; ++k) centre[k] = OptionalInteger(attributes, kCentre[k], element, kIntMin, kIntMax);
    // The result is not needed: the call refuses a centre with just one coordinate and accepts one
    // with neither.
    WholeGroup(kCentre, centre, 2, element, "optical centre");

    const auto radius = OptionalInteger(attributes, "cornerradius", element, 1, kIntMax);
    if (!radius) return;
    if (!bBounds) throw Refusal(element + " gives a cornerradius without its scan field bounds (minx, maxx, miny, maxy)");
    // The arithmetic stays at 64 bits because a side can reach 4294967295. For x from 0 to 400 and
    // y from 0 to 300 the shorter side is 300, so a radius of 150 passes and 151, doubled to 302,
    // is refused.
    const std::int64_t shorter = std::min(*bounds[1] - *bounds[0], *bounds[3] - *bounds[2]);
    if (2 * *radius > shorter) {
        throw Refusal(element + "'s cornerradius " + std::to_string(*radius) + " is over half the field's shorter side " +
                      std::to_string(shorter));
    }
}

bool IsXsdSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

LaserIndex ReadLaserIndex(const char** attributes, const char* element)
{
    // Form and range only; whether the laser is declared is for CheckLaser, once End has run.
    return OptionalInteger(attributes, "laserindex", std::string("the ") + element, 0, kIntMax);
}

std::optional<std::int64_t> ReadLaserSync(const char** attributes)
{
    return OptionalInteger(attributes, "lasersync", "the segment", 1, kIntMax);
}

void LaserSources::Begin(const char** attributes)
{
    if (m_bBegun) throw Refusal("the toolpath resource declares its lasersources twice");
    // Set at the start tag, unlike m_bComplete, so a second lasersources is refused whether or not
    // the first was finished.
    m_bBegun = true;
    m_default = OptionalInteger(attributes, "default", "the lasersources", 0, kIntMax);
}

void LaserSources::AddSource(const char** attributes)
{
    // Read first so that the later messages can name the source by its index.
    const std::int64_t index = RequiredInteger(attributes, "index", "a lasersource", 0, kIntMax);
    const std::string element = "lasersource " + std::to_string(index);
    if (!FindAttribute(attributes, "name")) throw Refusal(element + " lacks its attribute name");
    CheckField(attributes, element);
    if (!m_lasers.insert(index).second) throw Refusal("the lasersource index " + std::to_string(index) + " is declared twice");
}

void LaserSources::AddSyncGroup(const char** attributes)
{
    const std::int64_t id = RequiredInteger(attributes, "id", "a syncgroup", 1, kIntMax);
    const std::string element = "syncgroup " + std::to_string(id);
    if (!m_syncGroups.insert(id).second) throw Refusal("the syncgroup id " + std::to_string(id) + " is declared twice");
    const char* lasers = FindAttribute(attributes, "lasers");
    if (!lasers) throw Refusal(element + " lacks its attribute lasers");
    std::size_t nMembers = 0;
    // Splits the list at runs of whitespace: "0  2" gives the entries "0" and "2". Each turn skips
    // one space or consumes an entry of at least one character, so the loop reaches the
    // terminating null.
    for (const char* p = lasers; *p;) {
        if (IsXsdSpace(*p)) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        while (p[length] && !IsXsdSpace(p[length])) ++length;
        const std::string entry(p, length);
        p += length;
        std::int64_t index = 0;
        if (!ParseInteger(entry.c_str(), index) || index < 0 || index > kIntMax) {
            throw Refusal(element + "'s lasers entry '" + entry + "' is not a laser index");
        }
        // The laser need not be declared yet. An index listed twice in one group is stored twice
        // and not refused.
        m_syncMembers.emplace_back(id, index);
        ++nMembers;
    }
    // An empty or all-blank list gets here without an entry.
    if (nMembers == 0) throw Refusal(element + " names no laser");
}

void LaserSources::End()
{
    if (m_lasers.empty()) throw Refusal("the lasersources declare no lasersource");
    if (m_default && m_lasers.count(*m_default) == 0) {
        throw Refusal("the lasersources default " + std::to_string(*m_default) + " names no declared lasersource");
    }
    for (const auto& [id, index] : m_syncMembers) {
        if (m_lasers.count(index) == 0) {
            throw Refusal("syncgroup " + std::to_string(id) + " names the laser " + std::to_string(index) +
                          ", which the lasersources do not declare");
        }
    }
    // Once resolved the pairs are no longer needed; the ids stay in m_syncGroups for CheckSync.
    // The flag follows every check, so a refusal above leaves the declaration incomplete.
    m_syncMembers.clear();
    m_bComplete = true;
}

void LaserSources::CheckLaser(std::int64_t index, const std::string& owner) const
{
    const std::string what = "the laserindex " + std::to_string(index) + " of " + owner;
    if (!m_bComplete) {
        // Without lasersources an explicit 0 means the same as no index, so it passes and any
        // other index is refused.
        if (index == 0) return;
        throw Refusal(what + " names a laser, but the toolpath declares no lasersources: its single laser is 0");
    }
    if (m_lasers.count(index) == 0) throw Refusal(what + " names no declared lasersource");
}

void LaserSources::CheckSync(std::int64_t id) const
{
    // There is no implied sync group to match the implied laser 0, so without lasersources any
    // lasersync is refused.
    if (!m_bComplete) {
        throw Refusal("the segment's lasersync " + std::to_string(id) +
                      " names a sync group, but the toolpath declares no lasersources");
    }
    if (m_syncGroups.count(id) == 0) {
        throw Refusal("the segment's lasersync " + std::to_string(id) + " names no declared syncgroup");
    }
}

LaserIndex LaserSources::DefaultLaser() const
{
    // The order of the cases matters, as a declared default wins over the count of lasers. With
    // laser 3 alone and no default the answer is 3; with lasers 0 and 1 and no default it is none,
    // so callers must test the result before dereferencing it.
    if (!m_bComplete) return 0;
    if (m_default) return m_default;
    if (m_lasers.size() == 1) return *m_lasers.begin();
    return std::nullopt;
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
