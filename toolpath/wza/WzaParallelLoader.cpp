/*
 * Splits the load into a header walk, parallel block reads and an ordered hand-over. FindLayers
 * sizes the slots in m_layers before workers start; each worker then writes only into the slot it
 * was given and stores errors there instead of throwing. AttachLayer afterwards runs on the
 * calling thread in file order, because a layer can inherit profile values from earlier ones.
 * ReadLayers reports structure errors itself but leaves point errors for Finish, so Finish has to
 * come second.
 */
#include "toolpath/wza/WzaParallelLoader.h"

#include <algorithm>
#include <limits>
#include <new>

#include "foundation/DBC.h"
#include "foundation/OrderedWork.h"
#include "quorv/BulkMemory.h"
#include "quorv/PositionedFile.h"
#include "toolpath/file/PositionedWindow.h"
#include "toolpath/model/ToolPathSequence.h"
#include "toolpath/wza/TrumpfWza.h"

// The layer blocks are read with the reader's own code, which reports and
// raises as the reader.
#define TESSSHARED_COMPONENT "Mfg_AM_Shared_TrumpfWzaReader"

namespace TVX::Mfg::AM::Shared {

namespace {

using TVX::System::CFI::PositionedFile;

// Stands for "no layer's points failed" in m_nFirstPointsError.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

} // namespace

void WzaParallelLoader::ProfileRecorder::Set(std::uint8_t code, double value)
{
    // ReadInstruction passes 'S', 'P' or 'F' and nothing else, so the last branch is 'F'.
    const int n = code == 'S' ? 0 : code == 'P' ? 1 : 2;
    m_current.value[n] = value;
    m_current.bSet[n] = true;
}

// Takes a snapshot of the current values for the sequence just made, so entry k belongs to the
// layer's sequence k. The 0 returned is a placeholder that AttachLayer replaces.
std::uint64_t WzaParallelLoader::ProfileRecorder::Index()
{
    // The index is given when the layer is handed over.
    m_sequences.push_back(m_current);
    return 0;
}

WzaParallelLoader::WzaParallelLoader(TrumpfWza& wza, TrumpfWzaReader& reader, unsigned nThreads)
    : m_wza(wza), m_reader(reader), m_nThreads(std::max(1u, nThreads)), m_nFirstPointsError(kNone)
{
}

WzaParallelLoader::~WzaParallelLoader() = default;

unsigned WzaParallelLoader::ConfiguredThreads()
{
    return OrderedWork::ConfiguredThreads();
}

bool WzaParallelLoader::OpenFile()
{
    m_pFile = std::make_unique<PositionedFile>(m_reader.GetSourceName());
    m_fileSize = m_reader.GetRecordedSize();
    m_bInches = m_reader.ReadsInches();
    // Block positions come from the size the reader recorded; at any other size ReadLayers falls
    // back to the reader's own stream.
    return m_pFile->IsOpen() && static_cast<std::uint64_t>(m_pFile->GetSize()) == m_fileSize;
}

namespace {

/// A worker's window on the file, and the bulk storage that takes what
/// the worker loads: its share of the job's points (three doubles for every
/// two singles of the file) in a few large blocks.
struct WorkerContext {
    PositionedWindow window;
    TVX::Memory::BulkScope bulk;
};

} // namespace

template <class Work>
void WzaParallelLoader::RunOnThreads(Work&& work)
{
    // A point grows from 8 bytes in the file to 24 in memory, hence the factor 3: 80,000,000 bytes
    // of data on 4 threads give 60,000,000 per worker. The constructor keeps m_nThreads at 1 or
    // more, so the division holds.
    const std::size_t workerBytes = static_cast<std::size_t>(m_wza.GetSizeData()) * 3 / m_nThreads;
    OrderedWork::Run(
        m_layers.size(), m_nThreads,
        [this, workerBytes] { return WorkerContext{PositionedWindow(*m_pFile), TVX::Memory::BulkScope(workerBytes)}; },
        [&](std::size_t n, WorkerContext& context) {
            Layer& layer = m_layers[n];
            work(layer, context.window);
            // Only a structure error ends the run. After a points error the later layers are still
            // read, since their sequences must be attached all the same.
            return !layer.structureError;
        });
}

void WzaParallelLoader::FindLayers(const LayerList& layers, std::uint64_t dataEnd)
{
    m_layers.clear();
    m_layers.resize(layers.size());
    PositionedWindow window(*m_pFile);
    std::uint64_t position = m_wza.GetPosData();
    for (std::size_t n = 0; n < layers.size(); ++n) {
        Layer& layer = m_layers[n];
        layer.pLayer = layers[n];
        DBC_PRECONDITION(layer.pLayer != nullptr);
        DBC_PRECONDITION(m_reader.GetFile() != nullptr);
        DBC_PRECONDITION_C(layer.pLayer->GetSequences().empty(), "Only load once");
        try {
            window.Begin(position, position + WzaFormat::kLayerHeaderBytes);
            const std::uint32_t blockSize = WzaLayerBlock::ReadHeader(window, dataEnd);
            layer.begin = position + WzaFormat::kLayerHeaderBytes;
            layer.end = layer.begin + blockSize;
            // An empty block has no instructions; ReadLayer passes over it and the layer stays
            // without sequences.
            layer.bRead = blockSize > 0;
            position = layer.end;
        } catch (...) {
            layer.structureError = std::current_exception();
            // Drops the slots behind the failing header, whose positions cannot be known. The
            // failing one stays last, so the layers before it are still read and attached before
            // its error is raised.
            m_layers.resize(n + 1);
            return;
        }
    }
}

void WzaParallelLoader::ReadLayer(Layer& layer, PositionedWindow& window)
{
    // A header error found by FindLayers must stay in the slot, as ReadLayers raises it later.
    if (!layer.bRead || layer.structureError) return;
    try {
        window.Begin(layer.begin, layer.end);
        WzaLayerBlock::ReadBody(window, layer.profiles, layer.end, layer.sequences.Items());
    } catch (...) {
        layer.structureError = std::current_exception();
        layer.sequences.Delete();
        return;
    }
    // The layer is the sequences' own from here on, for their z; it takes
    // them over once they have their profiles. A layer the window holds
    // whole is loaded without reading it again.
    for (IToolPathSequence* pSequence : layer.sequences.Items()) pSequence->SetLayer(layer.pLayer);
    LoadLayer(layer, layer.sequences.Items(), window);
}

void WzaParallelLoader::LoadLayer(Layer& layer, const SequenceList& sequences, PositionedWindow& window)
{
    try {
        for (IToolPathSequence* pSequence : sequences) {
            TrumpfWzaReader::LoadSequencePoints(window, static_cast<ToolPathSequence&>(*pSequence), m_fileSize, m_bInches);
        }
    } catch (...) {
        // Kept apart from structureError so that AttachLayer still hands over the sequences, which
        // are valid without their points.
        layer.pointsError = std::current_exception();
        for (IToolPathSequence* pSequence : sequences) static_cast<ToolPathSequence*>(pSequence)->ReleasePoints();
    }
}

// Must be called for n in ascending order with the same values object, which carries speed, power
// and diameter from layer to layer.
void WzaParallelLoader::AttachLayer(std::size_t n, TrumpfWzaReader::ProfileValues& values)
{
    Layer& layer = m_layers[n];
    const SequenceList& sequences = layer.sequences.Items();
    const std::vector<ProfileRecorder::Values>& found = layer.profiles.Sequences();
    double* const pCurrent[3] = {&values.speed, &values.laserPower, &values.diameter};
    // Falls back to the values current before this layer, which stay unchanged until the loop over
    // the sequences is done. With speed 800 on entry, a sequence ahead of the layer's first 'S'
    // gets 800, one after an 'S' of 900 gets 900, and the next layer starts from 900.
    const auto resolved = [&](const ProfileRecorder::Values& recorded, int k) {
        return recorded.bSet[k] ? recorded.value[k] : *pCurrent[k];
    };
    // Sequences made before a failure are gone, but gave their profiles.
    for (std::size_t k = 0; k < found.size(); ++k) {
        const std::uint64_t nProfile =
            m_reader.ProfileIndexOf(resolved(found[k], 0), resolved(found[k], 1), resolved(found[k], 2));
        if (k < sequences.size()) {
            IToolPathSequence& sequence = *sequences[k];
            // Replaces just the placeholder profile index; position and vector count are passed
            // back as they were.
            sequence.SetData(0, nProfile, sequence.GetPosition(), sequence.GetNumberVectors());
        }
    }
    // Includes values set after the layer's last sequence, which no snapshot holds but later
    // layers inherit.
    const ProfileRecorder::Values& last = layer.profiles.Last();
    for (int k = 0; k < 3; ++k) *pCurrent[k] = resolved(last, k);
    m_reader.SetProfileValues(values.speed, values.laserPower, values.diameter);
    // Release empties the slot, so its destructor does not delete sequences the layer now holds.
    if (!layer.structureError && !sequences.empty()) layer.pLayer->SetSequences(layer.sequences.Release());
}

// Goes through the layers' own sequences, so it reaches only those already attached; the rest are
// still owned by their slots and are deleted with them.
void WzaParallelLoader::ReleasePoints(std::size_t n)
{
    for (; n < m_layers.size(); ++n) {
        for (IToolPathSequence* pSequence : m_layers[n].pLayer->GetSequences()) {
            static_cast<ToolPathSequence*>(pSequence)->ReleasePoints();
        }
    }
}

// Picks the first failure in file order, not in time: if layer 5 fails before layer 3 does, the
// result is 3.
std::size_t WzaParallelLoader::ReleaseFromFirstPointsError()
{
    for (std::size_t n = 0; n < m_layers.size(); ++n) {
        if (m_layers[n].pointsError) {
            ReleasePoints(n);
            return n;
        }
    }
    return kNone;
}

void WzaParallelLoader::ReadLayers(const LayerList& layers, std::uint64_t dataEnd)
{
    if (!OpenFile()) {
        // m_bLoaded stays false on this path, which makes Finish tell the caller to load the
        // points.
        m_reader.ReadLayerBlocks(layers, dataEnd);
        return;
    }
    FindLayers(layers, dataEnd);
    RunOnThreads([this](Layer& layer, PositionedWindow& window) { ReadLayer(layer, window); });
    TrumpfWzaReader::ProfileValues values = m_reader.GetProfileValues();
    for (std::size_t n = 0; n < m_layers.size(); ++n) {
        // Attached before its error is checked, so the profiles and values found ahead of the
        // failure still reach the reader.
        AttachLayer(n, values);
        if (m_layers[n].structureError) {
            // Reading the structure ends here, before any point is loaded.
            ReleasePoints(0);
            std::rethrow_exception(m_layers[n].structureError);
        }
    }
    // Has to wait until every layer is attached, or ReleasePoints would miss sequences still in
    // their slots.
    m_nFirstPointsError = ReleaseFromFirstPointsError();
    m_bLoaded = true;
}

bool WzaParallelLoader::Finish()
{
    if (m_nFirstPointsError != kNone) std::rethrow_exception(m_layers[m_nFirstPointsError].pointsError);
    return m_bLoaded;
}

} // namespace TVX::Mfg::AM::Shared
