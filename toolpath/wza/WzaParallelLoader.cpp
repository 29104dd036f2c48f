#include "toolpath/wza/WzaParallelLoader.h"

#include <algorithm>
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
// Units reach the workers in batches of at least this many bytes, so that
// the reading of the structure wakes them seldom.
constexpr std::uint64_t kPublishBytes = 1u << 20;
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

WzaParallelLoader::WzaParallelLoader(TrumpfWza& wza, TrumpfWzaReader& reader, unsigned nThreads)
    : m_wza(wza), m_reader(reader), m_nThreads(std::max(1u, nThreads)), m_nFirstFailed(kNoUnit)
{
}

WzaParallelLoader::~WzaParallelLoader()
{
    if (!m_bFinished) Abandon();
}

unsigned WzaParallelLoader::ConfiguredThreads()
{
    static const unsigned nThreads = [] {
        unsigned n = ThreadsFromEnvironment();
        if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
        return std::min(n, kMaximumThreads);
    }();
    return nThreads;
}

void WzaParallelLoader::LayerRead(IToolPathLayer& layer)
{
    const std::size_t nLayer = m_nLayersRead++;
    if (m_bDeclined || m_bFinished) return;
    try {
        if (!Plan(layer, nLayer, m_pending)) {
            Decline();
            return;
        }
        if (m_nPendingBytes >= kPublishBytes) Publish();
    } catch (const std::exception&) {
        // No room to share the layer out: the caller loads the job itself.
        Decline();
    }
}

void WzaParallelLoader::Publish()
{
    if (m_pending.empty() || m_bDeclined) return;
    if (!m_pFile && !StartWorkers()) {
        Decline();
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_units.insert(m_units.end(), m_pending.begin(), m_pending.end());
        m_errors.resize(m_units.size());
    }
    m_unitsAdded.notify_all();
    m_pending.clear();
    m_nPendingBytes = 0;
}

bool WzaParallelLoader::Plan(IToolPathLayer& layer, std::size_t nLayer, std::vector<Unit>& units)
{
    const SequenceList& sequences = layer.GetSequences();
    const std::uint64_t fileSize = m_reader.GetRecordedSize();
    Unit unit{&layer, nLayer, 0, 0, 0, 0};
    for (std::size_t n = 0; n < sequences.size(); ++n) {
        auto* pOwn = dynamic_cast<ToolPathSequence*>(sequences[n]);
        if (!pOwn || pOwn->KeepsPoints() || pOwn->GetNumber3DPoints() != 0) return false;
        // The points and the count before them; a sequence that does not fit
        // the file is left to the single-threaded load to refuse.
        const std::uint64_t nPoints = pOwn->GetNumberFloats() / 3;
        const std::uint64_t position = pOwn->GetPosition();
        if (nPoints > 0) {
            if (position < 4 || position > fileSize || nPoints > (fileSize - position) / kPointBytes) return false;
            if (unit.begin == unit.end) unit.begin = position - 4;
            unit.end = position + kPointBytes * nPoints;
        }
        unit.nEnd = n + 1;
        if (unit.end - unit.begin >= kUnitBytes) {
            m_nPendingBytes += unit.end - unit.begin;
            units.push_back(unit);
            unit = Unit{&layer, nLayer, unit.nEnd, unit.nEnd, 0, 0};
        }
    }
    if (unit.nEnd > unit.nFirst) {
        m_nPendingBytes += unit.end - unit.begin;
        units.push_back(unit);
    }
    return true;
}

bool WzaParallelLoader::StartWorkers()
{
    m_pFile = std::make_unique<PositionedFile>(m_reader.GetSourceName());
    if (!m_pFile->IsOpen() || static_cast<std::uint64_t>(m_pFile->GetSize()) != m_reader.GetRecordedSize()) {
        return false;
    }
    m_fileSize = m_reader.GetRecordedSize();
    m_bInches = m_reader.ReadsInches();
    // This thread reads the structure meanwhile and joins them afterwards.
    try {
        for (unsigned n = 1; n < m_nThreads; ++n) m_workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those that started share the work.
    }
    return true;
}

void WzaParallelLoader::Work()
{
    PositionedWindow window(*m_pFile);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_unitsAdded.wait(lock, [this] { return m_bStopped || m_bClosed || m_nNext < m_units.size(); });
        if (m_bStopped || m_nNext >= m_units.size()) return;
        const std::size_t nUnit = m_nNext++;
        if (nUnit > m_nFirstFailed) continue;
        const Unit unit = m_units[nUnit];
        lock.unlock();
        std::exception_ptr error;
        try {
            window.Begin(unit.begin, unit.end);
            const SequenceList& sequences = unit.pLayer->GetSequences();
            for (std::size_t n = unit.nFirst; n < unit.nEnd; ++n) {
                // Plan found every one of them to be a ToolPathSequence.
                auto& sequence = static_cast<ToolPathSequence&>(*sequences[n]);
                TrumpfWzaReader::LoadSequencePoints(window, sequence, m_fileSize, m_bInches);
            }
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error) {
            m_errors[nUnit] = error;
            m_nFirstFailed = std::min(m_nFirstFailed, nUnit);
        }
    }
}

void WzaParallelLoader::Decline()
{
    m_bDeclined = true;
    StopWorkers(true);
}

void WzaParallelLoader::StopWorkers(bool bAtOnce)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosed = true;
        if (bAtOnce) m_bStopped = true;
    }
    m_unitsAdded.notify_all();
    if (!bAtOnce && m_pFile) Work();
    for (auto& worker : m_workers) {
        if (worker.joinable()) worker.join();
    }
}

void WzaParallelLoader::Release(std::size_t nFirst)
{
    if (nFirst >= m_units.size()) return;
    const std::size_t nLayer = m_units[nFirst].nLayer;
    for (const Unit& unit : m_units) {
        if (unit.nLayer < nLayer) continue;
        const SequenceList& sequences = unit.pLayer->GetSequences();
        for (std::size_t n = unit.nFirst; n < unit.nEnd; ++n) static_cast<ToolPathSequence*>(sequences[n])->ReleasePoints();
    }
}

bool WzaParallelLoader::Finish()
{
    Publish();
    m_bFinished = true;
    StopWorkers(m_bDeclined);
    if (m_bDeclined) {
        Release(0);
        return false;
    }
    if (m_nFirstFailed == kNoUnit) return true;
    Release(m_nFirstFailed);
    std::rethrow_exception(m_errors[m_nFirstFailed]);
}

void WzaParallelLoader::Abandon()
{
    m_bFinished = true;
    StopWorkers(true);
    Release(0);
}

bool WzaParallelLoader::Load()
{
    for (IToolPathLayer* pLayer : m_wza.GetPath()->GetLayers()) {
        if (pLayer) LayerRead(*pLayer);
    }
    return Finish();
}

} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX
