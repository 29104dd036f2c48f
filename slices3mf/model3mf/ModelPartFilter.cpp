/*
 * Streams XML through a byte-level state machine that hands markup to the sink unchanged but
 * reduces the contents of bulk elements to their line feeds. Feed appends to m_buffer and Process
 * walks it; bytes that cannot be judged yet stay in the buffer for the next call, and Finish
 * settles them. Before the mode switches between copying and dropping, the pending range is
 * emitted under the old one. At the end of a start tag AfterStartTag picks the next mode from the
 * element's namespace and local name. Once the sink answers false, later calls do nothing.
 */
#include "slices3mf/model3mf/ModelPartFilter.h"

#include <algorithm>
#include <cstring>

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

/// What a decision at "<" may need to see: "<![CDATA[" and the byte after it.
constexpr std::size_t kLookahead = 10;

/// The bulk elements, by namespace.
struct Bulk {
    const char* uri;
    const char* local;
};
// Both strings must match exactly, while the prefix is of no account: with "s" bound to the slice
// URI, "s:slicestack" is found here.
const Bulk kBulk[] = {
    {"http://schemas.microsoft.com/3dmanufacturing/core/2015/02", "mesh"},
    {"http://schemas.microsoft.com/3dmanufacturing/core/2015/02", "basematerials"},
    {"http://schemas.microsoft.com/3dmanufacturing/slice/2015/07", "slicestack"},
    {"http://schemas.microsoft.com/3dmanufacturing/material/2015/02", "colorgroup"},
    {"http://schemas.microsoft.com/3dmanufacturing/material/2015/02", "texture2dgroup"},
    {"http://schemas.microsoft.com/3dmanufacturing/material/2015/02", "compositematerials"},
    {"http://schemas.microsoft.com/3dmanufacturing/material/2015/02", "multiproperties"},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// The namespace declarations among the attributes of a start tag, as
/// (prefix, URI) pairs; a value holding a reference is kept as written and
/// so matches no namespace the filter knows.
std::vector<std::pair<std::string, std::string>> Declarations(const std::string& tag)
{
    std::vector<std::pair<std::string, std::string>> found;
    std::size_t i = 0;
    const std::size_t n = tag.size();
    // A tag holding xmlns="A" xmlns:s="B" yields ("", "A") and ("s", "B"). The closing ">" is then
    // taken for a name with no value after it, which ends the scan, as any attribute without a
    // quoted value does.
    while (i < n) {
        while (i < n && (IsSpace(tag[i]) || tag[i] == '/')) ++i;
        const std::size_t nameStart = i;
        while (i < n && tag[i] != '=' && !IsSpace(tag[i])) ++i;
        const std::string name = tag.substr(nameStart, i - nameStart);
        while (i < n && (IsSpace(tag[i]) || tag[i] == '=')) ++i;
        if (i >= n || (tag[i] != '"' && tag[i] != '\'')) break;
        const std::size_t close = tag.find(tag[i], i + 1);
        if (close == std::string::npos) break;
        if (name == "xmlns") found.emplace_back("", tag.substr(i + 1, close - i - 1));
        if (name.compare(0, 6, "xmlns:") == 0) found.emplace_back(name.substr(6), tag.substr(i + 1, close - i - 1));
        i = close + 1;
    }
    return found;
}

// The answer points into bindings and holds only while they are unchanged. Null means the prefix
// is not declared there, which differs from a declaration with an empty URI.
const std::string* Find(const std::vector<std::pair<std::string, std::string>>& bindings, const std::string& prefix)
{
    for (const auto& binding : bindings) {
        if (binding.first == prefix) return &binding.second;
    }
    return nullptr;
}

bool At(const std::string& buffer, std::size_t i, const char* token, std::size_t length)
{
    // compare cuts the range at the end of the buffer, so a token that would run past it is merely
    // unequal. i itself must not exceed the size, or compare throws.
    return buffer.compare(i, length, token, length) == 0;
}

bool At(const std::string& buffer, std::size_t i, const char* token) { return At(buffer, i, token, std::strlen(token)); }

bool IsNameEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/'; }

bool EndsName(const std::string& buffer, std::size_t i) { return i >= buffer.size() || IsNameEnd(buffer[i]); }

} // namespace

bool ModelPartFilter::Feed(const char* data, std::size_t size)
{
    if (m_bStopped) return false;
    m_buffer.append(data, size);
    return Process(false);
}

bool ModelPartFilter::Finish()
{
    if (m_bStopped) return false;
    return Process(true);
}

ModelPartFilter::Mode ModelPartFilter::AfterStartTag()
{
    const Bindings declared = Declarations(m_tag);
    // The first start tag is the root. Its declarations serve every later lookup, and it is not
    // itself tested for being bulk.
    if (m_depth == 0) {
        m_rootBindings = declared;
        ++m_depth;
        return Mode::Text;
    }
    const std::size_t colon = m_tagName.find(':');
    const std::string prefix = colon == std::string::npos ? "" : m_tagName.substr(0, colon);
    const std::string local = colon == std::string::npos ? m_tagName : m_tagName.substr(colon + 1);
    // The element's own declaration hides the root's for the same prefix. These two levels are
    // enough, because a non-bulk element between them that declares anything has already switched
    // the filter to All.
    const std::string* uri = Find(declared, prefix);
    if (uri == nullptr) uri = Find(m_rootBindings, prefix);
    // This test comes before the one for declarations, so a mesh that binds its own namespace is
    // still skipped: those bindings reach only contents that are dropped.
    for (const Bulk& bulk : kBulk) {
        if (uri != nullptr && local == bulk.local && *uri == bulk.uri) {
            // The name keeps its prefix because the end tag has to repeat it as written. m_depth
            // stays as it is, since the matching SkipEndTag does not count down either.
            m_skipName = m_tagName;
            m_skipNesting = 1;
            return Mode::Skip;
        }
    }
    // Declarations below the root change what prefixes mean in a scope.
    if (!declared.empty()) return Mode::All;
    ++m_depth;
    return Mode::Text;
}

bool ModelPartFilter::Dropping() const
{
    // SkipEndTag is left out on purpose of the list: the end tag of the bulk element is passed on.
    return m_mode == Mode::Skip || m_mode == Mode::SkipComment || m_mode == Mode::SkipCData ||
           m_mode == Mode::SkipInstruction || m_mode == Mode::SkipStartTag;
}

bool ModelPartFilter::Emit(std::size_t from, std::size_t to)
{
    if (to <= from || m_bStopped) return !m_bStopped;
    bool bGoOn = true;
    if (!Dropping()) {
        bGoOn = m_sink(m_buffer.data() + from, to - from);
    } else {
        static const std::string kLineEnds(256, '\n');
        // 300 line feeds go out as pieces of 256 and 44. A "\r\n" leaves just its "\n".
        std::size_t lines = static_cast<std::size_t>(std::count(m_buffer.begin() + from, m_buffer.begin() + to, '\n'));
        while (bGoOn && lines > 0) {
            const std::size_t piece = std::min(lines, kLineEnds.size());
            bGoOn = m_sink(kLineEnds.data(), piece);
            lines -= piece;
        }
    }
    m_bStopped = !bGoOn;
    return bGoOn;
}

bool ModelPartFilter::Process(bool bFinal)
{
    const std::string& b = m_buffer;
    const std::size_t n = b.size();
    std::size_t i = 0;
    std::size_t from = 0;
    // Passes on (or drops) what lies before at under the present mode.
    auto change = [&](std::size_t at, Mode next) {
        // Setting m_mode first would judge the old bytes by the new mode, and a bulk element's
        // start tag would be dropped along with its contents.
        Emit(from, at);
        from = at;
        m_mode = next;
    };
    // A terminator of a comment, CDATA section or instruction: held back
    // while it may still be cut by the end of the bytes.
    auto through = [&](const char* terminator, Mode next) {
        const std::size_t length = std::strlen(terminator);
        const std::size_t found = b.find(terminator, i);
        if (found == std::string::npos) {
            // With "-->" and 100 bytes without a match, i becomes 98, as the last two bytes may be
            // the dashes of a terminator. The max keeps i from falling back into the opening mark
            // when few bytes follow it.
            i = bFinal ? n : std::max(i, n >= length - 1 ? n - (length - 1) : 0);
            return false;
        }
        i = found + length;
        change(i, next);
        return true;
    };
    // The rest of a tag up to its ">" (attribute values may hold ">");
    // the scan goes on in the next bytes when they end first.
    bool bEmpty = false;
    auto tagEnd = [&](std::string* collect) {
        const std::size_t start = i;
        bool bFound = false;
        for (; i < n && !bFound; ++i) {
            const char c = b[i];
            // The open quote is a member because a Feed may end inside a value. Only the same kind
            // of quote closes it.
            if (m_quote != 0) {
                if (c == m_quote) m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '>') {
                // The byte before ">" may have come with an earlier Feed, hence m_previous. A
                // value ending in "/" does not make the element empty, as its closing quote comes
                // in between.
                bEmpty = m_previous == '/';
                bFound = true;
            }
            m_previous = c;
        }
        if (collect != nullptr) collect->append(b, start, i - start);
        return bFound;
    };
    // The end of a tag without attributes.
    auto closeEnd = [&](Mode next) {
        const std::size_t end = b.find('>', i);
        if (end == std::string::npos) {
            // A terminator of one byte cannot be cut in two, so nothing is held back and the
            // search resumes with the next bytes.
            i = n;
            return false;
        }
        i = end + 1;
        change(i, next);
        return true;
    };
    while (i < n && !m_bStopped) {
        if (m_mode == Mode::All) {
            i = n;
        } else if (m_mode == Mode::Text || m_mode == Mode::Skip) {
            const void* lt = std::memchr(b.data() + i, '<', n - i);
            if (lt == nullptr) {
                i = n;
                break;
            }
            i = static_cast<std::size_t>(static_cast<const char*>(lt) - b.data());
            const bool bSkip = m_mode == Mode::Skip;
            // While skipping, "</", the name and the byte after it must all be in view:
            // "slicestack" needs 2 + 10 + 1 = 13 bytes, while for "mesh" kLookahead is enough.
            const std::size_t need = bSkip ? std::max(kLookahead, m_skipName.size() + 3) : kLookahead;
            if (!bFinal && n - i < need) break;
            if (At(b, i, "<!--")) {
                change(i, bSkip ? Mode::SkipComment : Mode::Comment);
                // Stepping over the opening mark keeps its dashes from counting towards the
                // terminator, so "<!-->" does not close itself.
                i += 4;
            } else if (At(b, i, "<![CDATA[")) {
                change(i, bSkip ? Mode::SkipCData : Mode::CData);
                i += 9;
            } else if (At(b, i, "<?")) {
                change(i, bSkip ? Mode::SkipInstruction : Mode::Instruction);
                i += 2;
            } else if (!bSkip) {
                if (At(b, i, "<!")) {
                    change(i, Mode::All);
                } else if (At(b, i, "</")) {
                    change(i, Mode::EndTag);
                    i += 2;
                } else {
                    const TagName name = ReadTagName(i, bFinal);
                    // i still stands at the "<", so the name is read again from its start when
                    // more bytes are there.
                    if (name == TagName::Incomplete) break;
                    if (name == TagName::Unplaced) {
                        change(i, Mode::All);
                    } else {
                        change(i, Mode::StartTag);
                        i += 1 + m_tagName.size();
                        m_tag.clear();
                        m_quote = 0;
                        m_previous = 0;
                    }
                }
            } else if (At(b, i, "</") && At(b, i + 2, m_skipName.data(), m_skipName.size()) &&
                       EndsName(b, i + 2 + m_skipName.size())) {
                // For a mesh inside a mesh the nesting runs 1, 2, 1, 0, and only the last end tag
                // is passed on.
                if (--m_skipNesting == 0) {
                    change(i, Mode::SkipEndTag);
                }
                i += 2 + m_skipName.size();
            } else if (At(b, i + 1, m_skipName.data(), m_skipName.size()) && EndsName(b, i + 1 + m_skipName.size())) {
                // No change() is needed here: both modes drop, so the pending range simply runs
                // on.
                m_mode = Mode::SkipStartTag;
                i += 1 + m_skipName.size();
                m_quote = 0;
                m_previous = 0;
            } else {
                // Other tags inside need no parsing. XML allows no raw "<" in an attribute value,
                // so the next "<" is again the start of markup.
                ++i;
            }
        } else if (m_mode == Mode::Comment || m_mode == Mode::SkipComment) {
            if (!through("-->", m_mode == Mode::Comment ? Mode::Text : Mode::Skip)) break;
        } else if (m_mode == Mode::CData || m_mode == Mode::SkipCData) {
            if (!through("]]>", m_mode == Mode::CData ? Mode::Text : Mode::Skip)) break;
        } else if (m_mode == Mode::Instruction || m_mode == Mode::SkipInstruction) {
            if (!through("?>", m_mode == Mode::Instruction ? Mode::Text : Mode::Skip)) break;
        } else if (m_mode == Mode::StartTag) {
            const bool bEnded = tagEnd(&m_tag);
            // The size is tested before bEnded, so a tag over the limit has the same outcome
            // whether it came in one Feed or in several.
            if (m_tag.size() > kMaxTag) {
                change(i, Mode::All);
            } else if (bEnded) {
                // An empty element has no contents to skip and no scope for its declarations, so
                // it leaves m_depth alone. For others AfterStartTag runs before change does, which
                // still emits the tag under StartTag.
                change(i, bEmpty ? Mode::Text : AfterStartTag());
            } else {
                break;
            }
        } else if (m_mode == Mode::SkipStartTag) {
            if (!tagEnd(nullptr)) break;
            if (!bEmpty) ++m_skipNesting;
            m_mode = Mode::Skip;
        } else if (m_mode == Mode::EndTag) {
            if (!closeEnd(Mode::Text)) break;
            // The count is unsigned: an end tag with nothing open would otherwise wrap it round to
            // a huge value.
            if (m_depth > 0) --m_depth;
        } else if (!closeEnd(Mode::Text)) {
            break;
        }
    }
    Emit(from, i);
    // What remains is the undecided tail, which the next call sees from index 0.
    m_buffer.erase(0, i);
    return !m_bStopped;
}

ModelPartFilter::TagName ModelPartFilter::ReadTagName(std::size_t i, bool bFinal)
{
    const std::size_t n = m_buffer.size();
    // One byte beyond the longest name placed, for the byte that ends it.
    const std::size_t limit = std::min(n, i + 2 + kMaxName);
    std::size_t end = i + 1;
    while (end < limit && !IsNameEnd(m_buffer[end])) ++end;
    // Waiting helps only while fewer than kMaxName + 1 bytes of the name have been seen; beyond
    // that it is too long whatever follows.
    if (end == n && !bFinal && end < i + 2 + kMaxName) return TagName::Incomplete;
    // Three cases cannot be placed: no name after "<", no byte that ends it, and a name too long.
    // One of 256 bytes is still read, one of 257 is not.
    if (end == i + 1 || end == n || end - (i + 1) > kMaxName) return TagName::Unplaced;
    m_tagName.assign(m_buffer, i + 1, end - i - 1);
    return TagName::Read;
}

} // namespace TVX::Mfg::AM::Shared::_3MF
