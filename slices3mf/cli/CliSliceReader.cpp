/*
 * Holds the contours and hatches of a CLI file in two maps keyed by height and hands them out as
 * copies. CreateCliReader reads the header before it asks for the format, then runs the ASCII or
 * the binary pass. The getters, setters and StoreLayer share one mutex, while copying or moving a
 * reader does not take it. The map entries are pointers, so a copied map refers to the same
 * polylines as the reader.
 */
#include "Mfg_AM_Shared_CliSliceReader.h"

#include "foundation/DBC.h"
#include "quorv/Threading.h"
#include "slices3mf/cli/CliLayerStore.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_CliSliceReader"

namespace TVX::Mfg::AM::Shared {

namespace {

/// Serialises the accessors of every reader in the process.
TVX::System::Threading::Mutex CliReaderMutex;

using Lock = TVX::System::Threading::MutexLock;

template <class T>
T CopyLocked(const T& value)
{
    Lock lock(CliReaderMutex);
    // The result is copied before lock is destroyed, so no setter can change the value halfway
    // through the copy.
    return value;
}

template <class T>
void AssignLocked(T& target, const T& value)
{
    Lock lock(CliReaderMutex);
    target = value;
}

// The map is passed by value, but its pointers are the reader's own: afterwards the reader's maps
// point to freed polylines and must not be used.
void ReleaseMap(HeightPolylineMap map)
{
    for (auto& entry : map) FreePolylines(entry.second);
}

} // namespace

// Readers live in CppMemory, so the new and delete forms here must stay paired; memory from one
// allocator must not reach another.
void* CliSliceReader::operator new(std::size_t size) { return TVX::Memory::CppMemory::allocate(size); }
void* CliSliceReader::operator new[](std::size_t size) { return TVX::Memory::CppMemory::allocate(size); }
void* CliSliceReader::operator new(std::size_t size, int) { return TVX::Memory::CppMemory::allocate(size); }
void* CliSliceReader::operator new[](std::size_t size, int) { return TVX::Memory::CppMemory::allocate(size); }
void* CliSliceReader::operator new(std::size_t size, const char*, int)
{
    return TVX::Memory::CppMemory::allocate(size);
}
// Constructs in memory the caller supplies, which is why the matching delete further down releases
// nothing.
void* CliSliceReader::operator new(std::size_t, void* place) noexcept { return place; }
void CliSliceReader::operator delete(void* pointer) noexcept { TVX::Memory::CppMemory::free(pointer); }
void CliSliceReader::operator delete[](void* pointer) noexcept { TVX::Memory::CppMemory::free(pointer); }
// The language calls a delete with extra arguments when a constructor throws after the new with
// the same arguments; without the match that memory would leak.
void CliSliceReader::operator delete(void* pointer, int) noexcept { TVX::Memory::CppMemory::free(pointer); }
void CliSliceReader::operator delete[](void* pointer, int) noexcept { TVX::Memory::CppMemory::free(pointer); }
void CliSliceReader::operator delete(void* pointer, const char*, int) noexcept
{
    TVX::Memory::CppMemory::free(pointer);
}
void CliSliceReader::operator delete(void*, void*) noexcept {}

CliSliceReader::CliSliceReader(std::string path) : m_path(std::move(path)) {}

CliSliceReader::CliSliceReader(const CliSliceReader& other) = default;

CliSliceReader& CliSliceReader::operator=(const CliSliceReader& other) = default;

CliSliceReader::CliSliceReader(CliSliceReader&& other) noexcept
    : m_mapPolylines(std::move(other.m_mapPolylines)),
      m_mapHatches(std::move(other.m_mapHatches)),
      m_bASCII(other.m_bASCII),
      m_numOfLayers(other.m_numOfLayers),
      m_units(other.m_units),
      m_path(std::move(other.m_path)),
      m_extremePoints(std::move(other.m_extremePoints))
{
    // A moved-from container may hold anything, so clearing makes other reliably empty. Its
    // format, layer count and units are plain values and stay as they were.
    other.m_mapPolylines.clear();
    other.m_mapHatches.clear();
    other.m_path.clear();
    other.m_extremePoints.clear();
}

CliSliceReader& CliSliceReader::operator=(CliSliceReader&& other) noexcept
{
    // Without this check, assigning a reader to itself would end in the clear calls below and lose
    // its content.
    if (this == &other) return *this;
    m_mapPolylines = std::move(other.m_mapPolylines);
    m_mapHatches = std::move(other.m_mapHatches);
    m_bASCII = other.m_bASCII;
    m_numOfLayers = other.m_numOfLayers;
    m_units = other.m_units;
    m_path = std::move(other.m_path);
    m_extremePoints = std::move(other.m_extremePoints);
    other.m_mapPolylines.clear();
    other.m_mapHatches.clear();
    other.m_path.clear();
    other.m_extremePoints.clear();
    return *this;
}

CliSliceReader::~CliSliceReader() = default;

LayerVector CliSliceReader::Read(CONTOUR_TYPE type) const
{
    HeightPolylineMap map;
    switch (type) {
    case CONTOUR_TYPE::POLYLINES: map = GetMapForPolylines(); break;
    case CONTOUR_TYPE::ONLY_POLYLINES: map = GetMapForOnlyPolylines(); break;
    case CONTOUR_TYPE::HATCHES: map = GetMapForHatches(); break;
    // An unlisted type leaves the map empty; the postcondition below still demands at least one
    // layer.
    default: break;
    }
    LayerVector layers = CreateLayers(map);
    DBC_POSTCONDITION(!layers.empty());
    return layers;
}

HeightPolylineMap CliSliceReader::GetMapForHatches() const
{
    return CopyLocked(m_mapHatches);
}

HeightPolylineMap CliSliceReader::GetMapForOnlyPolylines() const
{
    return CopyLocked(m_mapPolylines);
}

HeightPolylineMap CliSliceReader::GetMapForPolylines() const
{
    // One lock spans both maps, so a StoreLayer on another thread cannot slip its layer in between
    // the two reads.
    Lock lock(CliReaderMutex);
    HeightPolylineMap map = m_mapPolylines;
    for (const auto& [height, hatches] : m_mapHatches) {
        // The index creates the height when it has hatches only. Hatches follow the contours: 3
        // contours and 2 hatches at 0.2 give 5 entries, the hatches last.
        PolylineVector& polylines = map[height];
        polylines.insert(polylines.end(), hatches.begin(), hatches.end());
    }
    return map;
}

Point3Vector CliSliceReader::GetMeshedObjectExtremePoints() const
{
    return CopyLocked(m_extremePoints);
}

std::int32_t CliSliceReader::GetNumberOfLayers() const
{
    return CopyLocked(m_numOfLayers);
}

double CliSliceReader::GetUnitOfCliFile() const
{
    return CopyLocked(m_units);
}

bool CliSliceReader::IsCLIFileASCII() const
{
    return CopyLocked(m_bASCII);
}

void CliSliceReader::SetCLIFileFormat(bool bASCII)
{
    AssignLocked(m_bASCII, bASCII);
}

void CliSliceReader::SetMapForHatches(double height, const PolylineVector& hatches)
{
    Lock lock(CliReaderMutex);
    m_mapHatches[height] = hatches;
}

void CliSliceReader::SetMapForOnlyPolylines(double height, const PolylineVector& polylines)
{
    Lock lock(CliReaderMutex);
    m_mapPolylines[height] = polylines;
}

void CliSliceReader::SetMeshedObjectExtremePoints(const Point3Vector& points)
{
    AssignLocked(m_extremePoints, points);
}

void CliSliceReader::SetNumberOFLayers(std::int32_t numOfLayers)
{
    AssignLocked(m_numOfLayers, numOfLayers);
}

void CliSliceReader::SetUnitOfCLIFile(double units)
{
    AssignLocked(m_units, units);
}

// Takes over both lists by swapping, so no polyline is copied and the caller's vectors come back
// empty. Both maps get an entry for height even when one list is empty, which keeps their heights
// in step.
void CliSliceReader::StoreLayer(double height, PolylineVector& polylines, PolylineVector& hatches,
                                bool releaseReplaced)
{
    Lock lock(CliReaderMutex);
    PolylineVector& storedPolylines = m_mapPolylines[height];
    PolylineVector& storedHatches = m_mapHatches[height];
    // This must happen before the swap, after which the clear calls drop the last stored pointers
    // to the replaced polylines. With false they are left alone, which matters when lists copied
    // out earlier still point to them.
    if (releaseReplaced) {
        FreePolylines(storedPolylines);
        FreePolylines(storedHatches);
    }
    storedPolylines.swap(polylines);
    storedHatches.swap(hatches);
    polylines.clear();
    hatches.clear();
}

std::unique_ptr<ISliceReader> CreateCliReader(const std::string& cliFilePath)
{
    DBC_PRECONDITION(!cliFilePath.empty());
    std::unique_ptr<CliSliceReader> reader(new CliSliceReader(cliFilePath));
    try {
        reader->ReadHeaderCard();
        if (reader->IsCLIFileASCII()) {
            reader->ReadASCIICLIFile();
        } else {
            reader->ReadBinaryCLIFile();
        }
    } catch (...) {
        // The defaulted destructor destroys the maps but not the polylines they point to, so
        // layers stored before the failure are released here. The rethrow then destroys the
        // reader, and nobody sees the stale pointers.
        ReleaseMap(reader->GetMapForOnlyPolylines());
        ReleaseMap(reader->GetMapForHatches());
        throw;
    }
    return reader;
}

} // namespace TVX::Mfg::AM::Shared
