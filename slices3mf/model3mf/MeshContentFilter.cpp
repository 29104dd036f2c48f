/*
 * Copies a stream of XML bytes to a sink and cuts out what lies between mesh start and end tags,
 * apart from the line feeds. Feed appends to m_buffer and Finish adds nothing; both run Process, a
 * state machine whose m_mode tells what the next byte belongs to. Process hands each stretch to
 * Emit before it changes mode, and Emit asks Dropping whether the bytes themselves or just their
 * line feeds go out. Bytes that cannot be judged yet wait in m_buffer, so Finish has to follow the
 * last Feed. Once the sink answers false, m_bStopped makes later calls return false at once.
 */
#include "slices3mf/model3mf/MeshContentFilter.h"

#include <algorithm>
#include <cstring>

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

/// What a decision at "<" may need to see: "<![CDATA[", or "</mesh" and the
/// byte after it.
constexpr std::size_t kLookahead = 10;

// i must not lie past the end, or compare throws. A token cut short by the end simply compares
// unequal.
bool At(const std::string& buffer, std::size_t i, const char* token)
{
    return buffer.compare(i, std::strlen(token), token) == 0;
}

bool EndsName(const std::string& buffer, std::size_t i)
{
    // Reached only in the final pass; before that, kLookahead guarantees a byte after the name.
    if (i >= buffer.size()) return true;
    const char c = buffer[i];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/';
}

} // namespace

bool MeshContentFilter::Feed(const char* data, std::size_t size)
{
    if (m_bStopped) return false;
    m_buffer.append(data, size);
    return Process(false);
}

bool MeshContentFilter::Finish()
{
    if (m_bStopped) return false;
    return Process(true);
}

bool MeshContentFilter::Dropping() const
{
    return m_mode == Mode::Mesh || m_mode == Mode::MeshComment || m_mode == Mode::MeshCData ||
           m_mode == Mode::MeshInstruction;
}

bool MeshContentFilter::Emit(std::size_t from, std::size_t to)
{
    if (to <= from || m_bStopped) return !m_bStopped;
    bool bGoOn = true;
    if (!Dropping()) {
        bGoOn = m_sink(m_buffer.data() + from, to - from);
    } else {
        static const std::string kLineEnds(256, '\n');
        std::size_t lines = static_cast<std::size_t>(std::count(m_buffer.begin() + from, m_buffer.begin() + to, '\n'));
        // 600 line feeds go out as pieces of 256, 256 and 88.
        while (bGoOn && lines > 0) {
            const std::size_t piece = std::min(lines, kLineEnds.size());
            bGoOn = m_sink(kLineEnds.data(), piece);
            lines -= piece;
        }
    }
    m_bStopped = !bGoOn;
    return bGoOn;
}

bool MeshContentFilter::Process(bool bFinal)
{
    const std::string& b = m_buffer;
    const std::size_t n = b.size();
    std::size_t i = 0;
    std::size_t from = 0;
    // Passes on (or drops) what lies before at under the present mode.
    auto change = [&](std::size_t at, Mode next) {
        // Emit decides by m_mode, so the stretch must go out before the mode changes.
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
            // Holds back the last two bytes for "-->", since a buffer ending in "--" may be
            // completed by the next Feed. The max keeps i from moving back into the opening token,
            // where the dashes of "<!--" and a following ">" would pass for an end. The test on n
            // keeps the unsigned subtraction from wrapping.
            i = bFinal ? n : std::max(i, n >= length - 1 ? n - (length - 1) : 0);
            return false;
        }
        i = found + length;
        change(i, next);
        return true;
    };
    while (i < n && !m_bStopped) {
        if (m_mode == Mode::All) {
            i = n;
        } else if (m_mode == Mode::Text || m_mode == Mode::Mesh) {
            const void* lt = std::memchr(b.data() + i, '<', n - i);
            if (lt == nullptr) {
                i = n;
                break;
            }
            i = static_cast<std::size_t>(static_cast<const char*>(lt) - b.data());
            // Leaves i on the "<", so that it stays buffered until the token can be told.
            if (!bFinal && n - i < kLookahead) break;
            const bool bInMesh = m_mode == Mode::Mesh;
            if (At(b, i, "<!--")) {
                change(i, bInMesh ? Mode::MeshComment : Mode::Comment);
                i += 4;
            } else if (At(b, i, "<![CDATA[")) {
                change(i, bInMesh ? Mode::MeshCData : Mode::CData);
                i += 9;
            } else if (At(b, i, "<?")) {
                change(i, bInMesh ? Mode::MeshInstruction : Mode::Instruction);
                i += 2;
            } else if (!bInMesh && At(b, i, "<!")) {
                // Must come after the comment and CDATA tests, whose tokens also begin with "<!".
                change(i, Mode::All);
            } else if (!bInMesh && At(b, i, "<mesh") && EndsName(b, i + 5)) {
                change(i, Mode::MeshTag);
                i += 5;
                // These are members because a start tag may run over several Feed calls.
                m_quote = 0;
                m_previous = 0;
            } else if (bInMesh && At(b, i, "</mesh") && EndsName(b, i + 6)) {
                // Drops the content up to here; the end tag itself passes.
                change(i, Mode::EndTag);
                i += 6;
            } else {
                ++i;
            }
        } else if (m_mode == Mode::Comment || m_mode == Mode::MeshComment) {
            if (!through("-->", m_mode == Mode::Comment ? Mode::Text : Mode::Mesh)) break;
        } else if (m_mode == Mode::CData || m_mode == Mode::MeshCData) {
            if (!through("]]>", m_mode == Mode::CData ? Mode::Text : Mode::Mesh)) break;
        } else if (m_mode == Mode::Instruction || m_mode == Mode::MeshInstruction) {
            if (!through("?>", m_mode == Mode::Instruction ? Mode::Text : Mode::Mesh)) break;
        } else if (m_mode == Mode::MeshTag) {
            // Its attribute values may hold ">".
            for (; i < n; ++i) {
                const char c = b[i];
                if (m_quote != 0) {
                    if (c == m_quote) m_quote = 0;
                } else if (c == '"' || c == '\'') {
                    m_quote = c;
                } else if (c == '>') {
                    // "<mesh/>" has no end tag, so entering Mesh would drop all that follows up to
                    // some later one. A slash inside quotes does not count, as the closing quote
                    // then comes before ">".
                    const bool bEmpty = m_previous == '/';
                    change(++i, bEmpty ? Mode::Text : Mode::Mesh);
                    break;
                }
                m_previous = c;
            }
        } else {
            const std::size_t end = b.find('>', i);
            if (end == std::string::npos) {
                i = n;
            } else {
                i = end + 1;
                change(i, Mode::Text);
            }
        }
    }
    Emit(from, i);
    // Unless the sink stopped, at most nine bytes remain: an undecided "<" and what follows it.
    m_buffer.erase(0, i);
    return !m_bStopped;
}

} // namespace TVX::Mfg::AM::Shared::_3MF
