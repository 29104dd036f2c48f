#include "slices3mf/model3mf/ModelPartFilter.h"

#include <algorithm>
#include <cstring>

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

/// What a decision at "<" may need to see: "<![CDATA[" and the byte after it.
constexpr std::size_t kLookahead = 10;

/// The local names descended into below the root, by depth from 2.
const char* const kDescended[][2] = {{"resources", "build"}, {"object", "item"}, {"components", nullptr}};

bool At(const std::string& buffer, std::size_t i, const char* token, std::size_t length)
{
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

bool ModelPartFilter::Descends(std::size_t depth, const std::string& qualifiedName)
{
    if (depth == 1) return true;
    if (depth - 2 >= std::size(kDescended)) return false;
    const std::size_t colon = qualifiedName.find(':');
    const char* local = qualifiedName.c_str() + (colon == std::string::npos ? 0 : colon + 1);
    for (const char* name : kDescended[depth - 2]) {
        if (name != nullptr && std::strcmp(local, name) == 0) return true;
    }
    return false;
}

bool ModelPartFilter::Dropping() const
{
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
    auto tagEnd = [&] {
        for (; i < n; ++i) {
            const char c = b[i];
            if (m_quote != 0) {
                if (c == m_quote) m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '>') {
                bEmpty = m_previous == '/';
                ++i;
                return true;
            }
            m_previous = c;
        }
        return false;
    };
    // The end of a tag without attributes.
    auto closeEnd = [&](Mode next) {
        const std::size_t end = b.find('>', i);
        if (end == std::string::npos) {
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
            const std::size_t need = bSkip ? std::max(kLookahead, m_skipName.size() + 3) : kLookahead;
            if (!bFinal && n - i < need) break;
            if (At(b, i, "<!--")) {
                change(i, bSkip ? Mode::SkipComment : Mode::Comment);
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
                    if (name == TagName::Incomplete) break;
                    if (name == TagName::Unplaced) {
                        change(i, Mode::All);
                    } else {
                        change(i, Mode::StartTag);
                        i += 1 + m_tagName.size();
                        m_quote = 0;
                        m_previous = 0;
                    }
                }
            } else if (At(b, i, "</") && At(b, i + 2, m_skipName.data(), m_skipName.size()) &&
                       EndsName(b, i + 2 + m_skipName.size())) {
                if (--m_skipNesting == 0) {
                    change(i, Mode::SkipEndTag);
                }
                i += 2 + m_skipName.size();
            } else if (At(b, i + 1, m_skipName.data(), m_skipName.size()) && EndsName(b, i + 1 + m_skipName.size())) {
                m_mode = Mode::SkipStartTag;
                i += 1 + m_skipName.size();
                m_quote = 0;
                m_previous = 0;
            } else {
                ++i;
            }
        } else if (m_mode == Mode::Comment || m_mode == Mode::SkipComment) {
            if (!through("-->", m_mode == Mode::Comment ? Mode::Text : Mode::Skip)) break;
        } else if (m_mode == Mode::CData || m_mode == Mode::SkipCData) {
            if (!through("]]>", m_mode == Mode::CData ? Mode::Text : Mode::Skip)) break;
        } else if (m_mode == Mode::Instruction || m_mode == Mode::SkipInstruction) {
            if (!through("?>", m_mode == Mode::Instruction ? Mode::Text : Mode::Skip)) break;
        } else if (m_mode == Mode::StartTag) {
            if (!tagEnd()) break;
            if (bEmpty) {
                change(i, Mode::Text);
            } else if (m_bDescend) {
                ++m_depth;
                change(i, Mode::Text);
            } else {
                m_skipName = m_tagName;
                m_skipNesting = 1;
                change(i, Mode::Skip);
            }
        } else if (m_mode == Mode::SkipStartTag) {
            if (!tagEnd()) break;
            if (!bEmpty) ++m_skipNesting;
            m_mode = Mode::Skip;
        } else if (m_mode == Mode::EndTag) {
            if (!closeEnd(Mode::Text)) break;
            if (m_depth > 0) --m_depth;
        } else if (!closeEnd(Mode::Text)) {
            break;
        }
    }
    Emit(from, i);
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
    if (end == n && !bFinal && end < i + 2 + kMaxName) return TagName::Incomplete;
    if (end == i + 1 || end == n || end - (i + 1) > kMaxName) return TagName::Unplaced;
    m_tagName.assign(m_buffer, i + 1, end - i - 1);
    m_bDescend = Descends(m_depth + 1, m_tagName);
    return TagName::Read;
}

} // namespace TVX::Mfg::AM::Shared::_3MF
