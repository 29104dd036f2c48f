#pragma once
// The framework of every toolpath file: it owns the toolpath and the
// family's reader, and drives the reader and writer through reading,
// loading points, writing and merging. A file kind derives from it and
// supplies its reader (CreateReader) and, where it has one, its writer
// (CreateWriter).
#include <cstdint>
#include <memory>

#include "Mfg_AM_Shared_IToolpathFile.h"
#include "toolpath/model/ToolPath.h"

namespace TVX::Mfg::AM::Shared {

class ToolpathFile : public IToolpathFile {
public:
    TVX_PLATFORM_NEW_DELETE
    /// Starts with an empty metric toolpath whose owning file is this one.
    ToolpathFile();
    ~ToolpathFile() override;
    ToolpathFile(const ToolpathFile&) = delete;
    ToolpathFile& operator=(const ToolpathFile&) = delete;

    IToolPath* GetPath() override { return m_path.get(); }
    TVX::UString GetFileName() const override { return m_fileName; }
    void SetJobName(const TVX::UString& jobName) override { m_jobName = jobName; }
    TVX::UString GetJobName() const override { return m_jobName; }
    double GetHeaderValue() const override { return m_headerValue; }
    void SetHeaderValue(double headerValue) override { m_headerValue = headerValue; }
    void SetSliceHeight(float sliceHeight) override { m_sliceHeight = sliceHeight; }
    float GetSliceHeight() const override { return m_sliceHeight; }
    std::int64_t GetFileSize() const override { return m_fileSize; }
    void SetFileSize(std::int64_t fileSize) override { m_fileSize = fileSize; }
    bool IsValid() override { return true; }
    IPathReader* GetReader() override;
    /// The plain file has no writer: reports and returns null.
    IPathWriter* CreateWriter() override;
    void WriteFile(const TVX::UString& fileName) override;
    void ReadFile(const TVX::UString& fileName, bool loadAllLayers) override;
    void Load3DPoints(IToolPathLayer* pLayer) override;
    void MergeLayers(IToolpathFile* pToolpathFile) override;
    /// The plain file is the 3MF toolpath file: a new ToolPathReader.
    IPathReader* CreateReader() override;
    void SetFileName(const TVX::UString& fileName) override { m_fileName = fileName; }

    /// Stores the reader (owned from then on), deleting the one held before.
    void SetReader(IPathReader* pReader);
    /// The toolpath as its implementation, for the file kinds and readers.
    ToolPath* GetToolPath() const { return m_path.get(); }
    /// The reader if one was made; makes none.
    IPathReader* GetReaderIfAny() const { return m_reader.get(); }
    /// Load3DPoints without its contracts, for a layer of this file's
    /// toolpath that may already hold some of its points. When a sequence
    /// fails, the layer's sequences loaded by this call are emptied again.
    void LoadMissingPoints(IToolPathLayer* pLayer);

protected:
    /// The reading part of ReadFile: reader's OpenFile, then, with
    /// bLoadAllLayers, LoadAllLayers. A file kind may load while it opens.
    virtual void ReadContents(IPathReader& reader, bool bLoadAllLayers);
    /// Loads the points of every layer that has sequences, in layer order,
    /// right after the file was opened, the reader's stream opened once for
    /// them all; on a failure the layers from the failing one on hold no
    /// points.
    void LoadAllLayers();
    /// Gives one sequence without points the points that reader reads for
    /// it; a file kind may read them straight into the sequence.
    virtual void LoadSequencePoints(IPathReader& reader, IToolPathSequence& sequence);

private:
    /// A file that was read before, or whose toolpath holds anything, starts
    /// afresh: contents deleted, reader dropped.
    void PrepareForRead();
    IPathReader* RequireReader();

    std::unique_ptr<ToolPath> m_path;
    TVX::UString m_fileName;
    TVX::UString m_jobName;
    double m_headerValue = 0.0;
    float m_sliceHeight = 0.0f;
    std::int64_t m_fileSize = 0;
    std::unique_ptr<IPathReader> m_reader;
    bool m_bReadBefore = false;
};

} // namespace TVX::Mfg::AM::Shared
