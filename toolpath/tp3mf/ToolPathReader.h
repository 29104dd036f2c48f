#pragma once
// The reader of the 3MF toolpath package: an XML model part with the
// profiles, metadata groups and layers, and a blob of little-endian 32-bit
// floats with the x,y coordinates of every scan vector. Opening reads the
// model into the toolpath (layers without sequences); a layer's sequences
// are built on demand from the kept model, and their floats are read from
// the blob only when the points are wanted.
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>

#include "Mfg_AM_Shared_IToolpathFile.h"
#include "quorv/Memory.h"
#include "quorv/TemporaryDirectory.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared {

class ToolPathReader : public IPathReader {
public:
    TVX_PLATFORM_NEW_DELETE
    ToolPathReader();
    /// Closes a stream still held; the extracted parts go with the reader.
    ~ToolPathReader() override;
    ToolPathReader(const ToolPathReader&) = delete;
    ToolPathReader& operator=(const ToolPathReader&) = delete;

    /// Reads the package named by the file into its toolpath, replacing the
    /// profiles, metadata records and layers it held; leaves the blob open.
    /// Raises 4300113 (or the zip's code) when the package cannot be read;
    /// the toolpath and this reader are then left as they were.
    void OpenFile(IToolpathFile* pToolpathFile) override;
    /// Opens the extracted blob; raises 4300113 when it cannot be opened.
    void Open() override;
    void Close() override;
    bool IsFileOpen() const override;
    /// Gives a layer without sequences the sequences of its element: the
    /// element at the layer's position (index - 1), provided its height is
    /// the layer's within 1e-6; otherwise an empty list.
    void LoadLayer(IToolPathLayer* pLayer) override;
    /// The sequence's x,y floats; raises 4300113 when the range they occupy
    /// does not lie inside the blob's whole floats.
    TVX::vector<float> ReadPath(IToolPathSequence* pSequence) override;
    bool CloseAfterOpenFile() const override { return true; }
    bool Uses3DPoints() const override { return false; }
    /// Not supported: reports and returns no points.
    PointVector ReadPath3D(IToolPathSequence* pSequence) override;
    /// Not supported: reports.
    void Load3DPoints(IToolPathLayer* pLayer) override;

private:
    using Tree = boost::property_tree::ptree;
    using Node = Tree::value_type;

    /// A layer element of the model and its height, at the position of the
    /// layer it describes.
    struct LayerElement {
        const Tree* pElement;
        double z;
    };

    /// Everything read at open, handed to the toolpath only once complete.
    struct Contents;

    /// Reads the package into a fresh reader's fields and the contents.
    void ReadPackage(const TVX::UString& packagePath, Contents& contents);
    void Swap(ToolPathReader& other);
    bool ExtractFromPackage(const TVX::UString& packagePath);
    bool ReadXmlFile();
    /// The groups; the profiles and metadata groups may be missing, a
    /// missing layer group raises the tree's path error.
    boost::optional<const Tree&> GetProfilesGroup() const;
    boost::optional<const Tree&> GetMetaDataGroups() const;
    const Tree& GetLayerGroup() const;
    void ReadProfiles(Contents& contents) const;
    void ReadMetaData(Contents& contents) const;
    void ReadLayers(Contents& contents);
    void ReadSequence(const Node& sequence, IToolPathSequence& toolPathSequence) const;
    SequenceList ReadSequences(const Tree& element) const;
    void ComputeBlobSize();
    static void HandOver(IToolPath& path, Contents& contents);

    std::unique_ptr<TVX::System::CFI::TemporaryDirectory> m_pExtractDirectory;
    std::unique_ptr<std::ifstream> m_pBinaryFloatBlob;
    Tree m_xmlTree;
    TVX::UString m_pathXmlFile;
    TVX::UString m_pathBinFile;
    std::uint64_t m_numberOfFloats = 0;
    std::vector<LayerElement> m_layerElements;
    /// The blob is open because OpenFile left it so, not because the host
    /// opened it.
    bool m_bLeftOpenByOpenFile = false;
};

} // namespace TVX::Mfg::AM::Shared
