/*
 * Checks, measures, scales and writes the 3MF objects and build items that accompany a toolpath.
 * Components and items refer to objects by position in the list; on writing, a position becomes an
 * id by adding firstId, so WriteObjects and WriteItems must be given the same firstId and an
 * unchanged list. Fault establishes what the rest takes for granted, such as indices in range,
 * components pointing backwards and finite numbers, so Check belongs before measuring or writing.
 * The extent box goes last in both outputs, and ItemUuids supplies one UUID more than there are
 * items for it.
 */
#include "toolpath/tp3mfx/PackageObjects.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "foundation/Errors.h"
#include "quorv/Uuid.h"
#include "toolpath/tp3mfx/XsdNumbers.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath3MFX"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

namespace {

using Out = std::function<void(std::string_view)>;

/// The box's corners: bit 0 picks x, bit 1 y, bit 2 z.
constexpr std::uint32_t kBoxTriangles[36] = {
    0, 2, 3, 0, 3, 1,  // bottom, facing -z
    4, 5, 7, 4, 7, 6,  // top, +z
    0, 1, 5, 0, 5, 4,  // y minimum, -y
    2, 6, 7, 2, 7, 3,  // y maximum, +y
    0, 4, 6, 0, 6, 2,  // x minimum, -x
    1, 3, 7, 1, 7, 5,  // x maximum, +x
};

/// The character reference XML needs for c in an attribute value, so that
/// it reads back as it was; null for a character that stands as it is.
const char* Reference(char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    // A parser turns a literal tab or line break in an attribute value into a space; the numeric
    // references keep them.
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return nullptr;
    }
}

/// Text handed to out in pieces of about 64 KiB.
class Text {
public:
    explicit Text(const Out& out) : m_out(out) {}
    ~Text() { Flush(); }
    Text& operator<<(std::string_view text)
    {
        m_text += text;
        if (m_text.size() >= 64 * 1024) Flush();
        return *this;
    }
    template <class Value>
    Text& Digits(Value value)
    {
        // 32 characters hold either type: the longest int64 takes 20 and the longest double in
        // shortest form 24, so the conversion cannot run out of room.
        char digits[32];
        const std::to_chars_result result = std::to_chars(std::begin(digits), std::end(digits), value);
        return *this << std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
    }
    Text& operator<<(std::int64_t value) { return Digits(value); }
    /// Finite numbers only (Check), in the shortest text that reads back.
    Text& Number(double value) { return Digits(value); }
    Text& Escaped(const std::string& value)
    {
        for (const char c : value) {
            const char* reference = Reference(c);
            reference ? (*this << reference) : (*this << std::string_view(&c, 1));
        }
        return *this;
    }
    void Flush()
    {
        if (!m_text.empty()) m_out(m_text);
        m_text.clear();
    }

private:
    const Out& m_out;
    std::string m_text;
};

/// The transform as the 3MF attribute writes it: points as rows.
void WriteTransform(Text& text, const Transform& transform)
{
    // 3MF takes a missing transform as the identity, so nothing is lost by leaving it out.
    if (transform == kIdentity) return;
    text << " transform=\"";
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row || column) text << " ";
            // Storage is three rows of four with the translation at 3, 7 and 11, while the
            // attribute lists the transposed matrix. At row 3 and column 0 the tenth number
            // written is transform[3], the x translation.
            text.Number(transform[static_cast<std::size_t>(column * 4 + row)]);
        }
    }
    text << "\"";
}

void WriteAttribute(Text& text, const char* name, const std::string& value)
{
    if (value.empty()) return;
    text << " " << name << "=\"";
    text.Escaped(value) << "\"";
}

/// The object's type where 3MF names it, else "other".
std::string_view ObjectType(const std::string& type)
{
    for (const char* known : {"model", "support", "solidsupport", "other"}) {
        if (type == known) return known;
    }
    return "other";
}

void WriteObject(Text& text, const PackageObject& object, std::int64_t id, std::int64_t firstId)
{
    // A UUID that PlainUuid refuses, an empty one included, is replaced by a new one, so the
    // object always gets a well-formed p:UUID.
    const std::string uuid = PlainUuid(object.uuid);
    text << "<object id=\"" << id << "\" type=\"" << ObjectType(object.type) << "\" p:UUID=\""
         << (uuid.empty() ? NewUuid() : uuid) << "\"";
    WriteAttribute(text, "name", object.name);
    WriteAttribute(text, "partnumber", object.partNumber);
    text << ">\n";
    if (!object.components.empty()) {
        text << "<components>\n";
        for (const auto& component : object.components) {
            const std::string componentUuid = PlainUuid(component.uuid);
            // With firstId 10, a component of nObject 2 is written as objectid 12, the id
            // WriteObjects gives the third object.
            text << "<component objectid=\"" << firstId + static_cast<std::int64_t>(component.nObject) << "\" p:UUID=\""
                 << (componentUuid.empty() ? NewUuid() : componentUuid) << "\"";
            WriteTransform(text, component.transform);
            text << "/>\n";
        }
        text << "</components>\n</object>\n";
        return;
    }
    text << "<mesh>\n<vertices>\n";
    for (std::size_t n = 0; n + 2 < object.vertices.size(); n += 3) {
        text << "<vertex x=\"";
        text.Number(object.vertices[n]) << "\" y=\"";
        text.Number(object.vertices[n + 1]) << "\" z=\"";
        text.Number(object.vertices[n + 2]) << "\"/>\n";
    }
    text << "</vertices>\n<triangles>\n";
    for (std::size_t n = 0; n + 2 < object.triangles.size(); n += 3) {
        text << "<triangle v1=\"" << static_cast<std::int64_t>(object.triangles[n]) << "\" v2=\""
             << static_cast<std::int64_t>(object.triangles[n + 1]) << "\" v3=\""
             << static_cast<std::int64_t>(object.triangles[n + 2]) << "\"/>\n";
    }
    text << "</triangles>\n</mesh>\n</object>\n";
}

bool IsFinite(const Transform& transform)
{
    return std::all_of(transform.begin(), transform.end(), [](double value) { return std::isfinite(value); });
}

void AddPlaced(const PackageObjects& objects, std::size_t nObject, const Transform& placement, Footprint& footprint)
{
    const PackageObject& object = objects.objects[nObject];
    // The recursion ends because Fault admits only components that name an earlier object, so
    // Footprints needs a checked list.
    for (const auto& component : object.components) {
        // The component's own transform acts first and the placement second, so nested placements
        // accumulate from the inside out.
        AddPlaced(objects, component.nObject, Compose(placement, component.transform), footprint);
    }
    const Transform& m = placement;
    for (std::size_t n = 0; n + 2 < object.vertices.size(); n += 3) {
        const double x = object.vertices[n], y = object.vertices[n + 1], z = object.vertices[n + 2];
        // Only the first two rows are used: a footprint is the shadow on the x-y plane, though
        // height still counts through m[2] and m[6] when the object is tilted.
        footprint.Add(m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7]);
    }
}

} // namespace

Transform Compose(const Transform& outer, const Transform& inner)
{
    Transform result{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // The fourth row, not stored, is 0 0 0 1, so the outer translation enters column 3
            // alone. With an outer x scale of 2 and x translation of 5, and an inner x translation
            // of 3, result[3] is 5 + 2 * 3 = 11.
            double value = column == 3 ? outer[static_cast<std::size_t>(row * 4 + 3)] : 0.0;
            for (int k = 0; k < 3; ++k) {
                value += outer[static_cast<std::size_t>(row * 4 + k)] * inner[static_cast<std::size_t>(k * 4 + column)];
            }
            result[static_cast<std::size_t>(row * 4 + column)] = value;
        }
    }
    return result;
}

bool ParseTransform(const char* text, Transform& transform)
{
    std::array<double, 12> values{};
    std::string number;
    std::size_t nValues = 0;
    for (const char* p = text;; ++p) {
        // The terminating null counts as a separator, so the last number is parsed like the others
        // before the loop ends.
        const bool bSpace = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\0';
        if (!bSpace) {
            number.push_back(*p);
            continue;
        }
        if (!number.empty()) {
            if (nValues == values.size() || !ParseNumber(number.c_str(), values[nValues])) return false;
            ++nValues;
            number.clear();
        }
        if (*p == '\0') break;
    }
    if (nValues != values.size()) return false;
    // Reached only with all twelve values read, so a refused text leaves the caller's transform as
    // it was. This reverses the order used by WriteTransform: values[9], the tenth number, goes to
    // transform[3].
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            transform[static_cast<std::size_t>(column * 4 + row)] = values[static_cast<std::size_t>(row * 3 + column)];
        }
    }
    return true;
}

void Footprint::Add(double x, double y)
{
    xMin = std::min(xMin, x);
    yMin = std::min(yMin, y);
    xMax = std::max(xMax, x);
    yMax = std::max(yMax, y);
}

void Footprint::Add(const Footprint& other)
{
    if (other.IsEmpty()) return;
    Add(other.xMin, other.yMin);
    Add(other.xMax, other.yMax);
}

bool Footprint::Holds(const Footprint& other, double margin) const
{
    // The margin widens this box on each side: with xMax 10 and margin 0.5, other may reach 10.5.
    // An empty footprint neither holds nor is held.
    return !IsEmpty() && !other.IsEmpty() && other.xMin >= xMin - margin && other.yMin >= yMin - margin &&
           other.xMax <= xMax + margin && other.yMax <= yMax + margin;
}

void PackageObjects::Check(const std::string& target) const
{
    const std::string fault = Fault();
    if (!fault.empty()) MFG_RAISE(ErrorCode::Failed, "Cannot write %s: %s", target.c_str(), fault.c_str());
}

std::string PackageObjects::Fault() const
{
    for (std::size_t n = 0; n < objects.size(); ++n) {
        const PackageObject& object = objects[n];
        const std::string what = "the package's object " + std::to_string(n + 1);
        for (const auto& component : object.components) {
            // Comparing with n rather than the list size rules out self-reference and cycles, and
            // keeps each object after those it uses, as 3MF requires.
            if (component.nObject >= n) return what + " has a component of no object before it";
            if (!IsFinite(component.transform)) return what + " has a transform that is no finite number";
        }
        if (!object.components.empty()) continue;
        if (object.vertices.size() % 3 != 0 || object.vertices.size() < 9 || object.triangles.size() % 3 != 0 ||
            object.triangles.empty()) {
            return what + " is neither a mesh of 3 vertices and a triangle or more nor of components";
        }
        if (!std::all_of(object.vertices.begin(), object.vertices.end(), [](double v) { return std::isfinite(v); })) {
            return what + " has a vertex that is no finite number";
        }
        const std::size_t nVertices = object.vertices.size() / 3;
        if (!std::all_of(object.triangles.begin(), object.triangles.end(),
                         [nVertices](std::uint32_t v) { return v < nVertices; })) {
            return what + " has a triangle naming a vertex it does not hold";
        }
    }
    for (std::size_t n = 0; n < items.size(); ++n) {
        if (items[n].nObject >= objects.size()) return "build item " + std::to_string(n + 1) + " places no object";
        if (!IsFinite(items[n].transform)) return "build item " + std::to_string(n + 1) + " has a transform that is no finite number";
    }
    return std::string();
}

std::vector<Footprint> PackageObjects::Footprints() const
{
    std::vector<Footprint> footprints(items.size());
    for (std::size_t n = 0; n < items.size(); ++n) AddPlaced(*this, items[n].nObject, items[n].transform, footprints[n]);
    return footprints;
}

void PackageObjects::Scale(double factor)
{
    if (factor == 1.0) return;
    auto scaleTranslation = [factor](Transform& transform) {
        // Only translations carry a length; the other nine entries are ratios. With factor 10, a
        // vertex at 1 moved by 2 becomes 10 + 20 = 30, ten times the former 3; scaling the ratios
        // too would give 100 + 20.
        for (std::size_t n : {3, 7, 11}) transform[n] *= factor;
    };
    for (auto& object : objects) {
        for (double& coordinate : object.vertices) coordinate *= factor;
        for (auto& component : object.components) scaleTranslation(component.transform);
    }
    for (auto& item : items) scaleTranslation(item.transform);
}

PackageObject BoxObject(const std::array<double, 3>& low, const std::array<double, 3>& high)
{
    PackageObject box;
    box.name = "toolpath extent";
    for (std::size_t corner = 0; corner < 8; ++corner) {
        // Corner 5 is binary 101: x and z come from high and y from low, the numbering
        // kBoxTriangles relies on.
        for (std::size_t axis = 0; axis < 3; ++axis) box.vertices.push_back((corner >> axis) & 1 ? high[axis] : low[axis]);
    }
    box.triangles.assign(std::begin(kBoxTriangles), std::end(kBoxTriangles));
    return box;
}

std::string PlainUuid(std::string_view text)
{
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return std::string();
    std::string plain;
    for (std::size_t n = 0; n < text.size(); ++n) {
        const char c = text[n];
        const bool bDash = n == 8 || n == 13 || n == 18 || n == 23;
        // Refuses both a dash elsewhere and another character at 8, 13, 18 or 23, which leaves
        // groups of 8, 4, 4, 4 and 12 digits.
        if (bDash != (c == '-')) return std::string();
        if (!bDash && !std::isxdigit(static_cast<unsigned char>(c))) return std::string();
        plain.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return plain;
}

std::string NewUuid()
{
    return PlainUuid(UUID_create().str());
}

std::vector<std::string> ItemUuids(const PackageObjects& objects)
{
    std::vector<std::string> uuids;
    std::unordered_set<std::string> seen;
    for (const auto& item : objects.items) {
        std::string uuid = PlainUuid(item.uuid);
        // The first item with a given UUID keeps it; a later one with the same UUID gets a new
        // one. PlainUuid's lower case makes spellings that differ only in case count as the same.
        if (uuid.empty() || !seen.insert(uuid).second) uuid = NewUuid();
        uuids.push_back(uuid);
    }
    uuids.push_back(NewUuid());
    return uuids;
}

void WriteObjects(const PackageObjects& objects, const PackageObject& box, std::int64_t firstId, const Out& out)
{
    Text text(out);
    for (std::size_t n = 0; n < objects.objects.size(); ++n) {
        WriteObject(text, objects.objects[n], firstId + static_cast<std::int64_t>(n), firstId);
    }
    // The box takes the id after the last object: with firstId 10 and three objects, 13.
    // WriteItems computes the same id for the box's item.
    WriteObject(text, box, firstId + static_cast<std::int64_t>(objects.objects.size()), firstId);
}

void WriteItems(const PackageObjects& objects, std::int64_t firstId, const std::vector<std::string>& itemUuids,
                const Out& out)
{
    Text text(out);
    for (std::size_t n = 0; n < objects.items.size(); ++n) {
        const PackageItem& item = objects.items[n];
        // itemUuids must come from ItemUuids for the same list, since it is indexed by item here
        // and its last entry is kept for the box.
        text << "<item objectid=\"" << firstId + static_cast<std::int64_t>(item.nObject) << "\" p:UUID=\"" << itemUuids[n]
             << "\"";
        WriteTransform(text, item.transform);
        WriteAttribute(text, "partnumber", item.partNumber);
        text << "/>\n";
    }
    text << "<item objectid=\"" << firstId + static_cast<std::int64_t>(objects.objects.size()) << "\" p:UUID=\""
         << itemUuids.back() << "\"/>\n";
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
