#include "toolpath/wza/WzaParallelLoader.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

#include "quorv/EnvironmentVariable.h"
#include "quorv/PositionedFile.h"
#include "toolpath/model/ToolPathSequence.h"
#include "toolpath/wza/TrumpfWza.h"
#include "toolpath/wza/TrumpfWzaReader.h"

namespace TVX {
namespace Mfg {
namespace AM {
namespace Shared {

namespace {

using TVX::System::CFI::PositionedFile;
using WzaFormat::kPointBytes;

constexpr unsigned kMaximumThreads = 8;
// A unit is large enough that taking one costs nothing next to loading it,
// and small enough that a large layer is shared among the workers.
constexpr std::uint64_t kUnitBytes = 4u << 20;
constexpr std::size_t kWindowBytes = 1u << 20;
constexpr std::size_t kNoUnit = std::numeric_limits<std::size_t>::max();

/// A worker's reads of the file: a window of its own filled by positioned
/// reads, with the cursor operations the sequence load uses. A read past the
/// end yields zeros and fails the window, as the reader's stream does.
class PositionedWindow {
public:
    explicit PositionedWindow(const PositionedFile& file) : m_file(file), m_bytes(kWindowBytes) {}

    /// The unit's bytes end at limit: no window reads beyond it unless asked.
    void Begin(std::uint64_t cursor, std::uint64_t limit)
    {
        m_start = cursor;
        m_length = 0;
        m_offset = 0;
        m_limit = limit;
        m_bFailed = false;
    }

    void SetCursorPosition(std::uint64_t offset)
    {
        if (offset >= m_start && offset <= m_start + m_length) {
            m_offset = static_cast<std::size_t>(offset - m_start);
            return;
        }
        m_start = offset;
        m_length = 0;
        m_offset = 0;
    }

    std::int32_t ReadInt32()
    {
        std::int32_t value = 0;
        const char* pBytes = nullptr;
        if (ReadInPlace(sizeof value, sizeof value, pBytes) == sizeof value) std::memcpy(&value, pBytes, sizeof value);
        return value;
    }

    std::size_t ReadInPlace(std::size_t n, std::size_t unit, const char*& pBytes)
    {
        pBytes = nullptr;
        if (m_bFailed || unit == 0 || unit > m_bytes.size()) return Fail();
        if (m_length - m_offset < unit && !Fill(unit)) return Fail();
        const std::size_t nTaken = std::min(n, m_length - m_offset) / unit * unit;
        pBytes = m_bytes.data() + m_offset;
        m_offset += nTaken;
        return nTaken;
    }

private:
    std::size_t Fail()
    {
        m_bFailed = true;
        return 0;
    }

    /// Refills the window at the cursor with at least unit bytes.
    bool Fill(std::size_t unit)
    {
        const std::uint64_t cursor = m_start + m_offset;
        std::size_t n = m_bytes.size();
        if (cursor < m_limit && m_limit - cursor < n) n = std::max<std::size_t>(static_cast<std::size_t>(m_limit - cursor), unit);
        const std::int64_t nRead = m_file.ReadAt(cursor, m_bytes.data(), n);
        m_start = cursor;
        m_offset = 0;
        m_length = nRead > 0 ? static_cast<std::size_t>(nRead) : 0;
        return m_length >= unit;
    }

    const PositionedFile& m_file;
    TVX::vector<char> m_bytes;
    std::uint64_t m_start = 0;
    std::size_t m_length = 0;
    std::size_t m_offset = 0;
    std::uint64_t m_limit = 0;
    bool m_bFailed = false;
};

unsigned ThreadsFromEnvironment()
{
    const TVX::System::EnvironmentVariable variable("TESSSHARED_THREADS");
    if (!variable.IsSet()) return 0;
    const std::string& text = variable.GetValue().str();
    unsigned value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return 0;
    return value;
}

} // namespace

/// The state the workers share while they load.
class WzaParallelLoader::Run {
public:
    Run(WzaParallelLoader& loader, const PositionedFile& file)
        : m_loader(loader), m_file(file), m_errors(loader.m_units.size())
    {
    }

    /// Takes units in file order until none is left or all that are left lie
    /// after a unit that failed.
    void Work()
    {
        PositionedWindow window(m_file);
        const std::uint64_t fileSize = m_loader.m_reader.GetRecordedSize();
        const bool bInches = m_loader.m_reader.ReadsInches();
        for (;;) {
            const std::size_t nUnit = m_next.fetch_add(1);
            if (nUnit >= m_loader.m_units.size() || nUnit > m_firstFailed.load()) return;
            const Unit& unit = m_loader.m_units[nUnit];
            try {
                window.Begin(unit.begin, unit.end);
                for (std::size_t n = unit.nFirst; n < unit.nEnd; ++n) {
                    TrumpfWzaReader::LoadSequencePoints(window, *m_loader.m_sequences[n], fileSize, bInches);
                }
            } catch (...) {
                m_errors[nUnit] = std::current_exception();
                std::size_t nSeen = m_firstFailed.load();
                while (nUnit < nSeen && !m_firstFailed.compare_exchange_weak(nSeen, nUnit)) {
                }
            }
        }
    }

    /// Runs Work on nThreads threads, this one among them, and waits for all.
    void RunOn(unsigned nThreads)
    {
        std::vector<std::thread> threads;
        try {
            for (unsigned n = 1; n < nThreads; ++n) threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked for: those that started share the work.
        }
        Work();
        for (auto& thread : threads) thread.join();
    }

    std::size_t FirstFailed() const { return m_firstFailed.load(); }
    std::exception_ptr ErrorOf(std::size_t nUnit) const { return m_errors[nUnit]; }

private:
    WzaParallelLoader& m_loader;
    const PositionedFile& m_file;
    std::vector<std::exception_ptr> m_errors;
    std::atomic<std::size_t> m_next{0};
    std::atomic<std::size_t> m_firstFailed{kNoUnit};
};

WzaParallelLoader::WzaParallelLoader(TrumpfWza& wza, TrumpfWzaReader& reader) : m_wza(wza), m_reader(reader) {}

unsigned WzaParallelLoader::ConfiguredThreads()
{
    static const unsigned nThreads = [] {
        unsigned n = ThreadsFromEnvironment();
        if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
        return std::min(n, kMaximumThreads);
    }();
    return nThreads;
}

bool WzaParallelLoader::Plan()
{
    m_sequences.clear();
    m_units.clear();
    const std::uint64_t fileSize = m_reader.GetRecordedSize();
    const LayerList& layers = m_wza.GetPath()->GetLayers();
    for (std::size_t nLayer = 0; nLayer < layers.size(); ++nLayer) {
        if (!layers[nLayer]) continue;
        Unit unit{nLayer, m_sequences.size(), m_sequences.size(), 0, 0};
        for (IToolPathSequence* pSequence : layers[nLayer]->GetSequences()) {
            if (!pSequence || pSequence->GetNumber3DPoints() != 0) continue;
            auto* pOwn = dynamic_cast<ToolPathSequence*>(pSequence);
            if (!pOwn || pOwn->KeepsPoints()) return false;
            // The points and the count before them; a sequence that does not
            // fit the file is left to the single-threaded load to refuse.
            const std::uint64_t nPoints = pOwn->GetNumberFloats() / 3;
            const std::uint64_t position = pOwn->GetPosition();
            if (nPoints > 0) {
                if (position < 4 || position > fileSize || nPoints > (fileSize - position) / kPointBytes) return false;
                if (unit.begin == unit.end) unit.begin = position - 4;
                unit.end = position + kPointBytes * nPoints;
            }
            m_sequences.push_back(pOwn);
            unit.nEnd = m_sequences.size();
            if (unit.end - unit.begin >= kUnitBytes) {
                m_units.push_back(unit);
                unit = Unit{nLayer, unit.nEnd, unit.nEnd, 0, 0};
            }
        }
        if (unit.nEnd > unit.nFirst) m_units.push_back(unit);
    }
    return m_units.size() >= 2;
}

void WzaParallelLoader::Undo(std::size_t nFailedUnit)
{
    const std::size_t nLayer = m_units[nFailedUnit].nLayer;
    for (const Unit& unit : m_units) {
        if (unit.nLayer < nLayer) continue;
        for (std::size_t n = unit.nFirst; n < unit.nEnd; ++n) m_sequences[n]->ReleasePoints();
    }
}

bool WzaParallelLoader::Load(unsigned nThreads)
{
    if (nThreads < 2 || !Plan()) return false;
    const PositionedFile file(m_reader.GetSourceName());
    if (!file.IsOpen() || static_cast<std::uint64_t>(file.GetSize()) != m_reader.GetRecordedSize()) return false;
    Run run(*this, file);
    run.RunOn(static_cast<unsigned>(std::min<std::size_t>(nThreads, m_units.size())));
    const std::size_t nFailed = run.FirstFailed();
    if (nFailed == kNoUnit) return true;
    Undo(nFailed);
    std::rethrow_exception(run.ErrorOf(nFailed));
}

} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX
