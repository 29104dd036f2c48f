/*
 * Holds a WZA job's header values and decides how its contents are loaded. ReadContents has the
 * reader build the structure through OpenFile and then loads the points layer by layer, or hands
 * the data section to a WzaParallelLoader and falls back to the layer loop when its Finish returns
 * false. Setting a vendor structure also sets its bit in m_flags, and the reader walks the
 * kStructures table to learn which structures to expect.
 */
#include "toolpath/wza/TrumpfWza.h"

#include <iterator>
#include <new>

#include "foundation/DBC.h"
#include "quorv/BulkMemory.h"
#include "toolpath/wza/TrumpfWzaReader.h"
#include "toolpath/wza/TrumpfWzaWriter.h"
#include "toolpath/wza/WzaParallelLoader.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_TrumpfWza"

namespace TVX::Mfg::AM::Shared {

namespace {

struct Machine {
    std::uint32_t identifier;
    const char* name;
};

constexpr Machine kMachines[] = {
    {0x4D530064u, "MYSINT 100"},    {0x4D532C01u, "MYSINT 300"},    {0x4D520064u, "MYREV 100"},
    {0x5450E803u, "TRUPRINT 1000"}, {0x5450B80Bu, "TRUPRINT 3000"}, {0x54508813u, "TRUPRINT 5000"},
};

constexpr std::uint32_t kDefaultMachine = 0x5450B80Bu;
constexpr float kDefaultSliceHeight = 0.01f;

} // namespace

std::size_t PointStorageBytes(IToolPath& path)
{
    // A block's own bookkeeping and rounding take at most 32 bytes.
    constexpr std::size_t kPerBlock = 32;
    // A sequence of 300 floats is 100 points and adds 100 * sizeof(Point3) + 32 bytes.
    std::size_t bytes = 0;
    for (IToolPathLayer* pLayer : path.GetLayers()) {
        if (!pLayer) continue;
        for (const IToolPathSequence* pSequence : pLayer->GetSequences()) {
            if (pSequence) bytes += pSequence->GetNumberFloats() / 3 * sizeof(TVX::Math::Point3) + kPerBlock;
        }
    }
    return bytes;
}

TrumpfWza::~TrumpfWza() = default;

bool TrumpfWza::IsValid()
{
    return !GetJobName().empty() && !m_notes.empty() && GetHeaderValue() > 0.0 && !GetMachineName().empty() &&
           GetSliceHeight() > 0.0f && !m_parts.empty();
}

IPathWriter* TrumpfWza::CreateWriter()
{
    return new TrumpfWzaWriter();
}

IPathReader* TrumpfWza::CreateReader()
{
    DBC_PRECONDITION_AS(GetReaderIfAny() == nullptr, "m_reader == nullptr", "");
    return new TrumpfWzaReader();
}

namespace {

/// Lets a data reader read a reader's data section for a scope.
class DelegatedData {
public:
    DelegatedData(TrumpfWzaReader& reader, TrumpfWzaReader::DataReader& dataReader) : m_reader(reader)
    {
        m_reader.SetDataReader(&dataReader);
    }
    // Runs also when OpenFile raises, so the reader does not keep a pointer to a loader that is
    // about to be destroyed.
    ~DelegatedData() { m_reader.SetDataReader(nullptr); }
    DelegatedData(const DelegatedData&) = delete;
    DelegatedData& operator=(const DelegatedData&) = delete;

private:
    TrumpfWzaReader& m_reader;
};

} // namespace

void TrumpfWza::ReadContents(IPathReader& reader, bool bLoadAllLayers)
{
    auto* pReader = dynamic_cast<TrumpfWzaReader*>(&reader);
    // A count set on this file wins over the configured one; a result of 0 or 1 leads to the
    // sequential path below.
    const unsigned nThreads = m_nLoadThreads > 0 ? m_nLoadThreads : WzaParallelLoader::ConfiguredThreads();
    if (!bLoadAllLayers || !pReader || nThreads < 2) {
        // Opening comes before the bulk scope, because PointStorageBytes counts the sequences that
        // OpenFile has created.
        reader.OpenFile(this);
        if (!bLoadAllLayers) return;
        // The whole job's points in a few large blocks, made and freed
        // together with the job.
        const TVX::Memory::BulkScope bulk(PointStorageBytes(*GetPath()));
        LoadAllLayers();
        return;
    }
    // Lives outside the inner block because Finish runs after the delegation has ended.
    WzaParallelLoader loader(*this, *pReader, nThreads);
    {
        const DelegatedData delegated(*pReader, loader);
        // ReadData inside this call passes the new layers to the loader instead of reading the
        // blocks itself.
        pReader->OpenFile(this);
    }
    if (!loader.Finish()) LoadAllLayers();
}

void TrumpfWza::LoadSequencePoints(IPathReader& reader, IToolPathSequence& sequence)
{
    auto* pReader = dynamic_cast<TrumpfWzaReader*>(&reader);
    auto* pSequence = dynamic_cast<ToolPathSequence*>(&sequence);
    // Any other pairing of reader and sequence goes to the base class.
    if (pReader && pSequence) {
        pReader->LoadPoints(*pSequence);
        return;
    }
    ToolpathFile::LoadSequencePoints(reader, sequence);
}

void TrumpfWza::SetMsStructure(const StructureHeader& structure)
{
    m_msStructure = structure;
    m_flags |= WzaFlag::Ms;
}

void TrumpfWza::SetMetaStructure(const StructureHeader& structure)
{
    m_metaStructure = structure;
    m_flags |= WzaFlag::Meta;
}

void TrumpfWza::SetPfsStructure(const StructureHeader& structure)
{
    m_pfsStructure = structure;
    m_flags |= WzaFlag::Pfs;
}

void TrumpfWza::SetMonsStructure(const StructureHeader& structure)
{
    m_monsStructure = structure;
    m_flags |= WzaFlag::Mons;
}

TVX::UString TrumpfWza::MachineNameFromIdentifier(std::uint32_t machineIdentifier)
{
    for (const auto& machine : kMachines) {
        if (machine.identifier == machineIdentifier) return machine.name;
    }
    // An empty name is how ReadHeader and IsValid recognise an unknown machine.
    return TVX::UString();
}

// Job name and header value get no default, so IsValid can still be false afterwards.
void TrumpfWza::FillDefaults()
{
    if (m_notes.empty()) m_notes = "No notes";
    // Tests the name, so an identifier missing from the table is replaced as well as 0.
    if (GetMachineName().empty()) m_machineIdentifier = kDefaultMachine;
    if (GetSliceHeight() <= 0.0f) SetSliceHeight(kDefaultSliceHeight);
    if (m_parts.empty()) m_parts.push_back(WzaPart{"all", 1});
}

namespace {

// The order is part of the file format: ReadHeader reads the structures in table order.
const WzaStructureSlot kStructures[] = {
    {"MS", &TrumpfWza::HasMsStructure, &TrumpfWza::GetMsStructure, &TrumpfWza::SetMsStructure},
    {"META", &TrumpfWza::HasMetaStructure, &TrumpfWza::GetMetaStructure, &TrumpfWza::SetMetaStructure},
    {"PFS", &TrumpfWza::HasPfsStructure, &TrumpfWza::GetPfsStructure, &TrumpfWza::SetPfsStructure},
    {"MONS", &TrumpfWza::HasMonsStructure, &TrumpfWza::GetMonsStructure, &TrumpfWza::SetMonsStructure},
};

} // namespace

const WzaStructureSlot* TrumpfWza::StructuresBegin() { return std::begin(kStructures); }
const WzaStructureSlot* TrumpfWza::StructuresEnd() { return std::end(kStructures); }

IToolpathFile* CreateTrumpfWzaFile()
{
    IToolpathFile* pToolpathFile = nullptr;
    try {
        pToolpathFile = new TrumpfWza();
    } catch (const std::bad_alloc&) {
        // Only a failed allocation becomes null; other exceptions pass through.
        return nullptr;
    }
    DBC_ASSERT_C(pToolpathFile->GetPath() != nullptr && pToolpathFile->GetPath()->UseMetricUnitSystem(),
                 "By default a metric path is created");
    return pToolpathFile;
}

} // namespace TVX::Mfg::AM::Shared
