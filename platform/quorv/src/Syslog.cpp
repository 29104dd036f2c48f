/*
 * Provides an output stream whose text collects in a bounded, mutex-guarded string that tests can
 * read and clear. The buffer sets up no put area, so output reaches the string through xsputn or
 * overflow without waiting for a flush.
 */
#include "quorv/Syslog.h"
#include "quorv/Testing.h"
#include <mutex>
#include <streambuf>

namespace {

// Keeps what is written in memory, bounded, so tests can read it back.
class CaptureBuffer : public std::streambuf {
public:
    std::string Text()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text.clear();
    }

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof()) {
            char ch = traits_type::to_char_type(c);
            // xsputn takes the mutex itself, so it must not be held here.
            xsputn(&ch, 1);
        }
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Once the text exceeds 1048576 bytes, the older half is dropped before the next append.
        // The check precedes the append, so one write can still pass the limit.
        if (m_text.size() > kLimit) m_text.erase(0, m_text.size() / 2);
        m_text.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    static constexpr std::size_t kLimit = 1u << 20;
    std::mutex m_mutex;
    std::string m_text;
};

CaptureBuffer& Buffer()
{
    // Never destroyed, so code that logs while the process ends still has a buffer.
    static CaptureBuffer* buffer = new CaptureBuffer();
    return *buffer;
}

std::ostream& Stream()
{
    static std::ostream* stream = new std::ostream(&Buffer());
    return *stream;
}

} // namespace

namespace TVX {
std::ostream& syslog = Stream();

namespace Testing {
std::string SyslogText() { return Buffer().Text(); }
void ClearSyslog() { Buffer().Clear(); }
} // namespace Testing
} // namespace TVX
