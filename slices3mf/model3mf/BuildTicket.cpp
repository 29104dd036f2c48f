/*
 * Reads the build options out of a package's ticket and bounds the memory they can take.
 * ReadBuildTicketSteps finds the entry and streams its XML through a handler, which opens a step,
 * collects Property texts into it and appends it to the result when its element ends. Limits apply
 * twice: to the text while it is being read, and in CheckOptionCopies to that text multiplied by
 * the build items that receive it. The second check works on finished steps, so it can only follow
 * the reading.
 */
#include "slices3mf/model3mf/BuildTicket.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "package/PartIndex.h"
#include "slices3mf/model3mf/XmlEntryReader.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFData"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

const char* const kBuildTicketSuffix = "BuildTicket.mbt";
constexpr std::uint64_t kMaxBuildTicketBytes = 64u << 20;
/// The text of one option, and of all options together, names included.
constexpr std::size_t kMaxOptionBytes = 1u << 20;
constexpr std::size_t kMaxOptionsBytes = 16u << 20;
constexpr std::uint64_t kMaxOptionCopiesBytes = 256u << 20;

[[noreturn]] void RaiseMissingRoot()
{
    MFG_RAISE(ErrorCode::Structure3MF, "Missing element %s in %s", "MtlsBuildTicket", kBuildTicketSuffix);
}

/// Text as the build ticket's values take it: trimmed, and each run of
/// whitespace inside one blank.
TVX::UString NormalisedText(const std::string& text)
{
    std::string out;
    bool bPendingBlank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // Whitespace is only remembered here and written before the next other character, so a
            // trailing run never reaches the output, and a leading one is dropped because out is
            // still empty. Two blanks, "a", a tab, a newline, "b" and a blank give "a b".
            bPendingBlank = !out.empty();
            continue;
        }
        if (bPendingBlank) out.push_back(' ');
        bPendingBlank = false;
        out.push_back(c);
    }
    return TVX::UString(std::move(out));
}

/// The Defaults and PartOverrides of a build ticket.
class BuildTicket : public XmlElementHandler {
public:
    BuildTicket(std::vector<BuildTicketStep>& steps, const TVX::UString& ticketName)
        : m_steps(steps), m_ticketName(ticketName)
    {
    }

    // Defaults is a step at depth 2 with its Property elements at depth 3; a child of
    // PartOverrides, whatever its name, is a step at depth 3 with its Property elements at depth
    // 4. m_stepDepth lets both share the Property handling.
    void StartElement(int depth, const XmlName& element, const char** attributes) override
    {
        const char* name = element.qualified;
        if (depth == 1) {
            // Names are compared as written, prefix included, so a prefixed root element is
            // refused as missing.
            if (std::strcmp(name, "MtlsBuildTicket") != 0) RaiseMissingRoot();
            m_bRootRead = true;
        } else if (depth == 2) {
            m_bInOverrides = std::strcmp(name, "PartOverrides") == 0;
            if (std::strcmp(name, "Defaults") == 0) OpenStep(depth, attributes, true);
        } else if (depth == 3 && m_bInOverrides) {
            const char* uuid = FindAttribute(attributes, "uuid");
            OpenStep(depth, attributes, false);
            // Set after OpenStep, which replaces the whole step and would wipe an earlier value.
            // Without the attribute the uuid stays empty.
            m_step->uuid = uuid != nullptr ? uuid : "";
        } else if (m_step && depth == m_stepDepth + 1) {
            m_bStepHasChildren = true;
            if (std::strcmp(name, "Property") == 0) {
                const char* propertyName = FindAttribute(attributes, "Name");
                m_propertyName = propertyName != nullptr ? propertyName : "";
                Count(m_propertyName.size());
                m_propertyText.clear();
                m_bInProperty = true;
            }
        }
    }

    void EndElement(int depth, const XmlName&) override
    {
        // The depth test keeps the end of an element nested in a Property from closing that
        // Property too early.
        if (m_bInProperty && m_step && depth == m_stepDepth + 1) {
            // A later Property of the same name replaces an earlier one.
            m_step->options[TVX::UString(m_propertyName)] = NormalisedText(m_propertyText);
            m_bInProperty = false;
        } else if (m_step && depth == m_stepDepth) {
            DBC_PRECONDITION_AS(m_bStepHasChildren, "!subTree.empty()", "");
            m_steps.push_back(std::move(*m_step));
            // Moving from the step leaves the optional engaged; without the reset, later elements
            // would still count as belonging to it.
            m_step.reset();
        } else if (depth == 2) {
            m_bInOverrides = false;
        }
    }

    void Text(int depth, const char* text, int length) override
    {
        // Only text directly inside a Property is kept; text of elements nested deeper in it is
        // dropped.
        if (!m_bInProperty || !m_step || depth != m_stepDepth + 1) return;
        const auto size = static_cast<std::size_t>(length);
        // Tested before appending and summed over all pieces of the text, so the buffer never
        // grows past the bound. Whitespace that is later normalised away still counts.
        if (m_propertyText.size() + size > kMaxOptionBytes) {
            MFG_RAISE(ErrorCode::Structure3MF, "Cannot read %s: the text of option %.64s exceeds %zu bytes",
                      m_ticketName.utf8_str(), m_propertyName.c_str(), kMaxOptionBytes);
        }
        Count(size);
        m_propertyText.append(text, size);
    }

    bool RootRead() const { return m_bRootRead; }

private:
    /// Counts text kept for the options against their bound.
    void Count(std::size_t size)
    {
        // The total only grows: a Property that replaces an earlier one of the same name adds its
        // bytes on top.
        m_optionsBytes += size;
        if (m_optionsBytes > kMaxOptionsBytes) {
            MFG_RAISE(ErrorCode::Structure3MF, "Cannot read %s: its options exceed %zu bytes of text",
                      m_ticketName.utf8_str(), kMaxOptionsBytes);
        }
    }

    void OpenStep(int depth, const char** attributes, bool bDefaults)
    {
        m_step.emplace();
        m_step->bDefaults = bDefaults;
        m_stepDepth = depth;
        // Attributes count as children of the node.
        m_bStepHasChildren = attributes != nullptr && attributes[0] != nullptr;
    }

    // Both references belong to the caller and must outlive the handler.
    std::vector<BuildTicketStep>& m_steps;
    const TVX::UString& m_ticketName;
    std::size_t m_optionsBytes = 0;
    bool m_bRootRead = false;
    bool m_bInOverrides = false;
    std::optional<BuildTicketStep> m_step;
    int m_stepDepth = 0;
    bool m_bStepHasChildren = false;
    bool m_bInProperty = false;
    std::string m_propertyName;
    std::string m_propertyText;
};

} // namespace

std::optional<std::vector<BuildTicketStep>> ReadBuildTicketSteps(const TVX::System::CFI::ZipFile& package)
{
    const Package::PartIndex index(package);
    const TVX::System::CFI::ZipFile::Entry* pTicket = index.FirstEndingWith(kBuildTicketSuffix);
    // No ticket gives nullopt, while a ticket that sets no options gives an empty vector.
    if (!pTicket) return std::nullopt;
    const TVX::UString& ticketName = pTicket->name;
    std::vector<BuildTicketStep> steps;
    BuildTicket handler(steps, ticketName);
    ReadXmlEntry(package, ticketName, handler, kMaxBuildTicketBytes);
    // StartElement refuses a wrong root itself; this covers a read in which no element was
    // reported at all.
    if (!handler.RootRead()) RaiseMissingRoot();
    return steps;
}

void CheckOptionCopies(const std::vector<BuildTicketStep>& steps, const std::vector<TVX::UString>& itemUuids)
{
    std::unordered_map<std::string, std::uint64_t> itemsOfUuid;
    // Items may share a UUID, and each of them receives its own copy, so they are counted rather
    // than collected in a set.
    for (const TVX::UString& uuid : itemUuids) ++itemsOfUuid[uuid.str()];
    std::uint64_t total = 0;
    for (const BuildTicketStep& step : steps) {
        std::uint64_t bytes = 0;
        for (const auto& option : step.options) bytes += option.first.str().size() + option.second.str().size();
        const auto found = itemsOfUuid.find(step.uuid.str());
        const std::uint64_t items = step.bDefaults ? itemUuids.size() : (found != itemsOfUuid.end() ? found->second : 0);
        // At most 16 MiB of options on at most 2^32 items: no overflow.
        total += bytes * items;
        // Reaching the limit exactly is allowed: 1 MiB of Defaults on 256 items passes, on 257 it
        // raises. Testing after every step keeps total small before the next addition.
        if (total > kMaxOptionCopiesBytes) {
            MFG_RAISE(ErrorCode::Structure3MF,
                      "The options of %s, copied to the %u build items they apply to, exceed %llu bytes",
                      kBuildTicketSuffix, static_cast<unsigned>(itemUuids.size()),
                      static_cast<unsigned long long>(kMaxOptionCopiesBytes));
        }
    }
}

} // namespace TVX::Mfg::AM::Shared::_3MF
