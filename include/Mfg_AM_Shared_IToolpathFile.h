#pragma once
// Toolpath files and the readers and writers of their families. A file
// object ties one file on disk to one toolpath; it owns the toolpath and its
// reader, and makes a writer for each write only.
#include <cstdint>

#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_IToolpath.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared {

class IPathWriter;

class TESSSHARED_API IToolpathFile {
public:
    virtual ~IToolpathFile() = default;
    /// The file keeps ownership.
    virtual IToolPath* GetPath() = 0;
    virtual TVX::UString GetFileName() const = 0;
    virtual void SetJobName(const TVX::UString& jobName) = 0;
    virtual TVX::UString GetJobName() const = 0;
    virtual double GetHeaderValue() const = 0;
    virtual void SetHeaderValue(double headerValue) = 0;
    virtual void SetSliceHeight(float sliceHeight) = 0;
    virtual float GetSliceHeight() const = 0;
    /// Bytes.
    virtual std::int64_t GetFileSize() const = 0;
    virtual void SetFileSize(std::int64_t fileSize) = 0;
    virtual bool IsValid() = 0;
    /// The family's reader, made on first use; the file keeps ownership.
    virtual IPathReader* GetReader() = 0;
    /// A new writer that the caller owns; null for a family without one.
    virtual IPathWriter* CreateWriter() = 0;
    /// Writes the toolpath to fileName; raises when the family has no writer.
    virtual void WriteFile(const TVX::UString& fileName) = 0;
    /// Reads the file into the toolpath, replacing what it held; with
    /// loadAllLayers every layer's points are loaded too.
    virtual void ReadFile(const TVX::UString& fileName, bool loadAllLayers) = 0;
    /// Loads the points of the layer's sequences that have none yet.
    virtual void Load3DPoints(IToolPathLayer* pLayer) = 0;
    /// Moves the other file's layers onto the layers of this toolpath at the
    /// same heights; the other toolpath is left without layers.
    virtual void MergeLayers(IToolpathFile* pToolpathFile) = 0;
    /// A new reader of the family that the caller owns.
    virtual IPathReader* CreateReader() = 0;
    virtual void SetFileName(const TVX::UString& fileName) = 0;
};

/// A family's reader; attached to at most one file at a time. A reader
/// keeps reading from the file it opened (it remembers that name in
/// OpenFile), whatever name the file object is given afterwards.
class TESSSHARED_API IPathReader {
public:
    virtual ~IPathReader() = default;
    /// Attaches to the file and reads what the family reads at open into
    /// the file's toolpath and fields; may leave its stream open.
    virtual void OpenFile(IToolpathFile* pToolpathFile) = 0;
    /// Opens the data stream on the attached file.
    virtual void Open() = 0;
    /// Closes the stream; only an open stream is closed.
    virtual void Close() = 0;
    virtual bool IsFileOpen() const = 0;
    /// Loads or attaches one layer's own data on demand.
    virtual void LoadLayer(IToolPathLayer* pLayer) = 0;
    /// One sequence's points from the open stream, two floats (x, y) each.
    virtual TVX::vector<float> ReadPath(IToolPathSequence* pSequence) = 0;
    /// True: the file closes the reader right after OpenFile and points are
    /// read later by reopening.
    virtual bool CloseAfterOpenFile() const = 0;
    /// True: points are fetched with ReadPath3D, else with ReadPath.
    virtual bool Uses3DPoints() const = 0;
    virtual PointVector ReadPath3D(IToolPathSequence* pSequence) = 0;
    /// Loads a whole layer's 3-D points itself.
    virtual void Load3DPoints(IToolPathLayer* pLayer) = 0;
};

/// A family's writer, made for one write.
class TESSSHARED_API IPathWriter {
public:
    virtual ~IPathWriter() = default;
    /// Writes the whole file named by the file object's GetFileName.
    virtual void Write(IToolpathFile* pToolpathFile) = 0;
    /// The family's body of the file, between opening and closing the stream.
    virtual void WriteContent() = 0;
};

} // namespace TVX::Mfg::AM::Shared
