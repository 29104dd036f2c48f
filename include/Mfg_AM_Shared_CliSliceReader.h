#pragma once
// Reading CLI (Common Layer Interface) slice files, ASCII and binary, into
// maps from layer height to polylines: the contours and the hatch segments.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_Layer.h"
#include "Mfg_AM_Shared_Polyline.h"

namespace TVX::Mfg::AM::Shared {

/// What Read makes layers from.
enum class CONTOUR_TYPE : int {
    POLYLINES = 0,      ///< contours and hatch segments together
    ONLY_POLYLINES = 1, ///< contours only
    HATCHES = 2,        ///< hatch segments only (two-point polylines)
};

class ISliceReader {
public:
    virtual ~ISliceReader() = default;
    /// Layers in ascending height order from the map that type names (none
    /// for a value outside CONTOUR_TYPE). The layers take over the polylines
    /// of that map, so a reader is read once.
    virtual LayerVector Read(CONTOUR_TYPE type) const = 0;
};

/// One CLI file, read completely by CreateCliReader. Every layer has an
/// entry, possibly empty, in both maps. The reader creates the polylines and
/// never releases those it hands out: they belong to whoever takes them out
/// (the layers of Read, or a caller of the map getters, who releases them
/// with FreePolylines). Copies share the same polylines; only one of them
/// may be read.
///
/// Every accessor holds one process-wide mutex for its whole body, so
/// readers can be queried from several threads. Coordinates and heights are
/// file values times the header's unit factor.
class TESSSHARED_API CliSliceReader : public ISliceReader {
public:
    static void* operator new(std::size_t size);
    static void* operator new[](std::size_t size);
    static void* operator new(std::size_t size, int);
    static void* operator new[](std::size_t size, int);
    static void* operator new(std::size_t size, const char* file, int line);
    static void* operator new(std::size_t size, void* place) noexcept;
    static void operator delete(void* pointer) noexcept;
    static void operator delete[](void* pointer) noexcept;
    static void operator delete(void* pointer, int) noexcept;
    static void operator delete[](void* pointer, int) noexcept;
    static void operator delete(void* pointer, const char* file, int line) noexcept;
    static void operator delete(void* pointer, void* place) noexcept;

    /// Nothing is read.
    explicit CliSliceReader(std::string path);
    CliSliceReader(const CliSliceReader& other);
    CliSliceReader& operator=(const CliSliceReader& other);
    /// Takes over the maps, the path and the extreme points, leaving the
    /// source without them; drops the target's former polylines unreleased.
    CliSliceReader(CliSliceReader&& other) noexcept;
    CliSliceReader& operator=(CliSliceReader&& other) noexcept;
    /// Releases no polyline.
    ~CliSliceReader() override;

    LayerVector Read(CONTOUR_TYPE type) const override;

    /// Copies of the maps. GetMapForPolylines appends, at each height, the
    /// hatch segments after the contours.
    HeightPolylineMap GetMapForHatches() const;
    HeightPolylineMap GetMapForOnlyPolylines() const;
    HeightPolylineMap GetMapForPolylines() const;
    /// The two "$$DIMENSION" points in file order (unscaled), or none.
    Point3Vector GetMeshedObjectExtremePoints() const;
    /// The declared number of layers (not compared with the layers present).
    std::int32_t GetNumberOfLayers() const;
    double GetUnitOfCliFile() const;
    bool IsCLIFileASCII() const;

    // Parse steps; CreateCliReader runs the first three. They raise 4300113
    // on a malformed file; a number that does not parse raises the standard
    // conversion error, and a negative count the standard length error.

    /// The header values; stops at the "$$HEADEREND" line (in a binary file
    /// at the line that starts with it).
    void ReadHeaderCard();
    /// The ASCII geometry section. Each layer's lists are stored once, when
    /// the layer ends; a layer replaced by a later one at the same height
    /// releases what it held.
    ///
    /// Both geometry steps read runs of whole layers side by side on up to
    /// TESSSHARED_THREADS threads (else the machine's, at most 8) and store
    /// them in file order: the maps, the contract reports and the error
    /// raised (that of the first failing layer) are those of one pass.
    void ReadASCIICLIFile();
    /// The binary geometry, read from the file in chunks of bounded size. A
    /// file that cannot be opened is logged and leaves the maps as they were.
    void ReadBinaryCLIFile();
    /// Appends the polyline of one "$$POLYLINE" line; tokens are the line's
    /// pieces split at "/" and are reused for the value's pieces.
    void ReadPolylineDataFromASCIIFile(double height, TVX::vector<std::string>& tokens,
                                       PolylineVector& polylines) const;
    /// Appends the two-point segments of one "$$HATCHES" line.
    void ReadHatchesDataFromASCIIFile(double height, TVX::vector<std::string>& tokens, PolylineVector& hatches) const;
    /// The commands from offset (first data byte) to size (bytes in
    /// memblock). Files of 2^31 bytes or more are refused.
    void ReadGeometryDataFromBinaryFile(std::int32_t offset, std::int64_t size, const char* memblock);
    /// A layer command's height; offset is just after the command index.
    /// The caller guarantees the command's 4 (127) or 2 (128) bytes.
    void ReadLayerDataFromBinaryFile(std::uint16_t CI, double& height, std::int32_t& offset,
                                     const char* memblock) const;
    /// The polyline of command 129 or 130 (null for another index); its
    /// fields and points are checked against size before anything is read.
    IPolyline* ReadPolylineDataFromBinaryFile(std::uint16_t CI, double height, std::int32_t& offset,
                                              std::int64_t size, const char* memblock) const;
    /// The segments of command 131 or 132 (none for another index).
    PolylineVector ReadHatchesDataFromBinaryFile(std::uint16_t CI, double height, std::int32_t& offset,
                                                 std::int64_t size, const char* memblock) const;

private:
    void SetCLIFileFormat(bool bASCII);
    void SetMapForHatches(double height, const PolylineVector& hatches);
    void SetMapForOnlyPolylines(double height, const PolylineVector& polylines);
    void SetMeshedObjectExtremePoints(const Point3Vector& points);
    void SetNumberOFLayers(std::int32_t numOfLayers);
    void SetUnitOfCLIFile(double units);

    class LayerStore;
    friend class LayerStore;
    class BinaryBytes;
    /// How binary coordinates become lengths: the unit factor, and whether
    /// the short commands' 16-bit values are signed (see the header).
    struct CoordinateScale {
        double units;
        bool bSignedShort;
    };
    CoordinateScale CurrentScale() const;
    /// Moves bytes past the first "$$HEADEREND" that a "$" starts, or to the end.
    static void SkipHeader(BinaryBytes& bytes);
    /// The commands from the position of bytes to the end of the data.
    void ReadCommands(BinaryBytes& bytes);
    /// The commands from the position of bytes up to end (a command's
    /// start) or the end of the data, each layer's lists stored through
    /// layer when the layer ends.
    template <class Store>
    static void ReadCommandsInto(BinaryBytes& bytes, std::int64_t end, const CoordinateScale& scale, Store& layer);
    /// The binary geometry read at the file's offsets in runs of layers on
    /// nThreads threads; false, with nothing read, when the file does not
    /// open that way.
    bool ReadCommandRuns(unsigned nThreads);
    /// Where runs of layers of at least runBytes bytes start: the position
    /// of bytes, then layer commands, found by passing over the commands.
    static std::vector<std::int64_t> FindCommandRuns(BinaryBytes& bytes, std::int64_t runBytes);
    /// The command whose index CI was just passed over; its fields and
    /// items are checked against the remaining bytes before anything is read.
    static IPolyline* ReadBinaryPolyline(std::uint16_t CI, double height, const CoordinateScale& scale,
                                         BinaryBytes& bytes);
    static PolylineVector ReadBinaryHatches(std::uint16_t CI, double height, const CoordinateScale& scale,
                                            BinaryBytes& bytes);
    /// Replaces both entries at height; with releaseReplaced, what they held
    /// is released first. One lock for both.
    void StoreLayer(double height, PolylineVector& polylines, PolylineVector& hatches, bool releaseReplaced);

    HeightPolylineMap m_mapPolylines;
    HeightPolylineMap m_mapHatches;
    bool m_bASCII = false;
    std::int32_t m_numOfLayers = 0;
    double m_units = 0.0;
    std::string m_path;
    Point3Vector m_extremePoints;
};

/// Reads the CLI file at cliFilePath completely. Raises 4300113 for a file
/// that cannot be opened or is malformed; nothing of the reader, none of its
/// polylines, survives a raise.
TESSSHARED_API std::unique_ptr<ISliceReader> CreateCliReader(const std::string& cliFilePath);

} // namespace TVX::Mfg::AM::Shared
