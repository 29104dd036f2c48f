/*
 * Reads a toolpath from a zip package that holds an XML model and a binary blob of floats.
 * OpenFile extracts both, parses the model into a property tree and hands the toolpath its
 * profiles, metadata and layers. Sequences stay in the tree until LoadLayer asks for those of one
 * layer, and coordinates stay in the blob until ReadPath fetches them for one sequence. The layer
 * elements point into the tree, so it must not change while layers may still be loaded. ReadPath
 * needs an open blob, and LoadLayer closes the one that OpenFile left open.
 */
#include "toolpath/tp3mf/ToolPathReader.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <istream>
#include <iterator>
#include <streambuf>
#include <locale>
#include <string>

#include <boost/optional.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "foundation/FileHandlerInternal.h"
#include "Mfg_AM_Shared_Toolpath3MF.h"
#include "quorv/Cfi.h"
#include "quorv/ZipFile.h"
#include "toolpath/file/OwnedRecords.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_ToolpathReader"

namespace TVX::Mfg::AM::Shared {

namespace {

using Tree = boost::property_tree::ptree;

constexpr const char* kModelSuffix = "Toolpath.model";
constexpr const char* kBlobSuffix = "Toolpath.tpbin";
constexpr const char* kModelFileName = "ToolpathModel.xml";
constexpr const char* kBlobFileName = "Toolpath.tpbin";
// The dots separate the levels of the property tree. The parser does not resolve XML namespaces,
// so the tp: prefix is part of the name and a model that binds another prefix is not recognised.
constexpr const char* kProfilesGroupPath = "model.resources.tp:toolpath.tp:profilesgroup";
constexpr const char* kMetaDataGroupsPath = "model.resources.tp:toolpath.tp:metadatagroups";
constexpr const char* kLayerGroupPath = "model.resources.tp:toolpath.tp:layergroup";
// Largest difference in z at which a layer is still taken to be the one its model element
// describes.
constexpr double kHeightTolerance = 1e-06;
// ReadLayers checks that the model declares the matching format, float4.
constexpr std::uint64_t kBytesPerFloat = 4;

constexpr const char* kBlobMissing = "Eror retrieving binary file (.tpbin) for path points";
constexpr const char* kSequenceError = "Error reading sequence data from Toolpath.model";
constexpr const char* kOutsideBlob = "ToolPathReader::ReadPath : Position not within binary file";

/// The model nests seven elements deep; the XML parser recurses once per
/// level, so a deeper document is refused before it can exhaust the stack.
constexpr std::size_t kMaxElementDepth = 256;

/// The position just past the terminator's first occurrence from start, or
/// the end of the text.
std::size_t SkipPast(const std::string& text, std::size_t start, const char* terminator)
{
    const std::size_t found = text.find(terminator, start);
    return found == std::string::npos ? text.size() : found + std::char_traits<char>::length(terminator);
}

/// Skips a start tag's remainder up to its '>', passing over quoted values;
/// bSelfClosing tells whether it ends with "/>".
std::size_t SkipStartTag(const std::string& text, std::size_t position, bool& bSelfClosing)
{
    // Holds the quote character that opened the current value, or 0 outside values. A closing
    // bracket inside a value therefore does not end the tag, and a quote of the other kind does
    // not end the value.
    char quote = 0;
    char previous = 0;
    for (; position < text.size(); ++position) {
        const char c = text[position];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') quote = c;
        if (c == '>') {
            bSelfClosing = previous == '/';
            return position + 1;
        }
        // Not reached inside quoted values, so a slash at the end of an attribute value is not
        // mistaken for the one that closes the element.
        previous = c;
    }
    bSelfClosing = false;
    return position;
}

/// Skips a document type declaration with its bracketed internal part.
std::size_t SkipDocumentType(const std::string& text, std::size_t position)
{
    // Declarations inside the brackets have closing signs of their own; only one outside all
    // brackets ends the document type.
    int nBrackets = 0;
    for (; position < text.size(); ++position) {
        const char c = text[position];
        if (c == '[') ++nBrackets;
        if (c == ']' && nBrackets > 0) --nBrackets;
        if (c == '>' && nBrackets == 0) return position + 1;
    }
    return position;
}

bool StartsWith(const std::string& text, std::size_t position, const char* prefix)
{
    // Near the end of the text the comparison covers just what is left, so a cut-off prefix does
    // not match. The position may equal the text's size but not exceed it.
    return text.compare(position, std::char_traits<char>::length(prefix), prefix) == 0;
}

/// What is checked of a document before the XML parser reads it.
struct MarkupOutline {
    /// The deepest nesting of elements.
    std::size_t nMaxDepth = 0;
    /// A document type declaration, which the packaging conventions forbid.
    bool bDocumentType = false;
};

/// The outline of the document, read from its text by the rules the XML
/// parser follows for tags, comments, character data, declarations and
/// processing instructions.
MarkupOutline OutlineMarkup(const std::string& text)
{
    MarkupOutline outline;
    std::size_t nDepth = 0;
    std::size_t& nMaxDepth = outline.nMaxDepth;
    // Without any tag the search yields npos, which is not below the size, so the loop does not
    // run and the depth stays 0.
    std::size_t position = text.find('<');
    while (position < text.size()) {
        // Steps over the opening bracket. Each branch then leaves the position behind the markup
        // it recognised, so brackets within comments or character data are not counted as
        // elements.
        ++position;
        if (StartsWith(text, position, "?")) {
            position = SkipPast(text, position, "?>");
        } else if (StartsWith(text, position, "!--")) {
            // Searches behind the opening dashes, so that they cannot serve as part of the
            // terminator as well. The three kinds of markup that begin with an exclamation mark
            // and have their own endings must be tested before the general case below.
            position = SkipPast(text, position + 3, "-->");
        } else if (StartsWith(text, position, "![CDATA[")) {
            position = SkipPast(text, position + 8, "]]>");
        } else if (StartsWith(text, position, "!DOCTYPE")) {
            outline.bDocumentType = true;
            position = SkipDocumentType(text, position);
        } else if (StartsWith(text, position, "!")) {
            position = SkipPast(text, position, ">");
        } else if (StartsWith(text, position, "/")) {
            position = SkipPast(text, position, ">");
            // A stray end tag at depth 0 must not wrap the unsigned count.
            if (nDepth > 0) --nDepth;
        } else {
            bool bSelfClosing = false;
            // Counted before it is known whether the element closes itself, so an empty element
            // adds to the depth too: one nested directly in the root gives a maximum of 2, and the
            // running depth then returns to 1.
            nMaxDepth = std::max(nMaxDepth, ++nDepth);
            position = SkipStartTag(text, position, bSelfClosing);
            if (bSelfClosing) --nDepth;
        }
        position = text.find('<', position);
    }
    return outline;
}

/// Reads a text in place, without copying it.
class TextBuffer : public std::streambuf {
public:
    // The buffer points into the string, which must outlive it and must not be changed while it is
    // read.
    explicit TextBuffer(std::string& text) { setg(&text[0], &text[0], &text[0] + text.size()); }
};

/// Attribute and comment nodes are not elements of the structure.
bool IsElement(const std::string& name)
{
    // The tree stores attributes and comments as children beside the real elements, so every loop
    // over children has to filter them out before it checks names.
    return name != "<xmlattr>" && name != "<xmlcomment>";
}

/// Numbers are written in the classic notation whatever the host's locale.
template <class Value>
boost::property_tree::stream_translator<char, std::char_traits<char>, std::allocator<char>, Value> ClassicNumbers()
{
    return boost::property_tree::stream_translator<char, std::char_traits<char>, std::allocator<char>, Value>(
        std::locale::classic());
}

// Throws when the attribute is missing or its text is not a number; the callers rely on this
// instead of checking each value.
template <class Value>
Value ReadNumber(const Tree& node, const char* path)
{
    return node.get<Value>(path, ClassicNumbers<Value>());
}

// Comes back empty in two cases that it does not tell apart: the attribute is missing, or its text
// does not convert.
template <class Value>
boost::optional<Value> ReadOptionalNumber(const Tree& node, const char* path)
{
    return node.get_optional<Value>(path, ClassicNumbers<Value>());
}

/// Whether the attribute is present with exactly this text.
bool HasAttribute(const Tree& node, const char* path, const char* text)
{
    const boost::optional<std::string> value = node.get_optional<std::string>(path);
    return value && *value == text;
}

/// A record the factory made, owned; the factory yields null without memory.
template <class Record>
std::unique_ptr<Record> Owned(Record* pRecord)
{
    // Raising here means that callers can use the record without testing for null.
    if (!pRecord) MFG_RAISE(ErrorCode::Failed, "Out of memory reading Toolpath.model");
    return std::unique_ptr<Record>(pRecord);
}

} // namespace

// Gathers what is read from a model until all of it has succeeded. If a step fails, the records
// are deleted along with this and the toolpath has not been touched.
struct ToolPathReader::Contents {
    OwnedList<IToolPathProfile> vecProfiles;
    OwnedList<IToolPathMetaData> vecMetaData;
    OwnedList<IToolPathLayer> vecLayers;
    // Runs parallel to vecLayers: entry 0 belongs to the layer with index 1. Each entry points
    // into the reader's tree.
    std::vector<LayerElement> layerElements;
};

ToolPathReader::ToolPathReader() = default;

ToolPathReader::~ToolPathReader()
{
    // The stream is closed first, since some platforms refuse to delete a file that is open. An
    // empty path means that no blob was extracted.
    m_pBinaryFloatBlob.reset();
    if (!m_pathBinFile.empty()) CFI_delete_file(m_pathBinFile.utf8_str(), 0);
}

// The layer elements and the tree they point into must change owners together, as must the open
// blob, its path and its size. Swapping trees moves their nodes without copying, so the pointers
// stay valid.
void ToolPathReader::Swap(ToolPathReader& other)
{
    std::swap(m_pExtractDirectory, other.m_pExtractDirectory);
    std::swap(m_pBinaryFloatBlob, other.m_pBinaryFloatBlob);
    m_xmlTree.swap(other.m_xmlTree);
    std::swap(m_pathXmlFile, other.m_pathXmlFile);
    std::swap(m_pathBinFile, other.m_pathBinFile);
    std::swap(m_numberOfFloats, other.m_numberOfFloats);
    std::swap(m_layerElements, other.m_layerElements);
    std::swap(m_bLeftOpenByOpenFile, other.m_bLeftOpenByOpenFile);
}

void ToolPathReader::OpenFile(IToolpathFile* pToolpathFile)
{
    DBC_PRECONDITION(pToolpathFile != nullptr && pToolpathFile->GetPath() != nullptr && ! pToolpathFile->GetFileName().empty());
    DBC_ASSERT_C(false, "Latest Materialise format has never been implemented. Current code will fail.");
    if (!pToolpathFile || !pToolpathFile->GetPath()) return;
    try {
        // Read by a reader of its own, so a failure leaves this one and the
        // toolpath as they were; what this one held goes with it after.
        ToolPathReader next;
        // Declared after the reader whose tree its layer elements point into, and so destroyed
        // before it.
        Contents contents;
        next.ReadPackage(pToolpathFile->GetFileName(), contents);
        // The last step that changes the toolpath; what follows moves and swaps members of the
        // readers. After the swap, the local reader holds the former state and cleans it up when
        // it goes out of scope.
        HandOver(*pToolpathFile->GetPath(), contents);
        next.m_layerElements = std::move(contents.layerElements);
        Swap(next);
    } catch (const std::exception& caught) {
        TVX::Error::Exception error = MFG_CAPTURE(caught);
        // Errors of the library's own type go on unchanged. Others, such as a missing attribute
        // reported by the property tree, are turned into one with their text included.
        if (dynamic_cast<const TVX::Error::Exception*>(&caught)) error.Rethrow();
        MFG_RAISE(ErrorCode::Failed, "Toolpath.model is not a valid toolpath: %s", caught.what());
    }
    DBC_POSTCONDITION(this->IsFileOpen());
}

// The order matters: the model must be extracted before it is parsed, parsed before the records
// are read from the tree, and the blob's path must be known before its size is measured. A missing
// model entry is reported with the same message as a missing blob.
void ToolPathReader::ReadPackage(const TVX::UString& packagePath, Contents& contents)
{
    if (!ExtractFromPackage(packagePath)) MFG_RAISE(ErrorCode::Failed, kBlobMissing);
    ReadXmlFile();
    ReadProfiles(contents);
    ReadMetaData(contents);
    ReadLayers(contents);
    ComputeBlobSize();
}

// The layer elements are not passed on; they stay in contents for OpenFile to move into the
// reader.
void ToolPathReader::HandOver(IToolPath& path, Contents& contents)
{
    // The records the toolpath held before are replaced, and so deleted here.
    HandOverRecords(path, contents.vecProfiles, contents.vecMetaData, contents.vecLayers);
}

// False if either entry is absent from the package or either file is absent after extraction.
bool ToolPathReader::ExtractFromPackage(const TVX::UString& packagePath)
{
    const TVX::System::CFI::ZipFile package(packagePath);
    // The last entry with a suffix is the part; earlier ones are not read.
    TVX::UString modelEntry;
    TVX::UString blobEntry;
    for (const auto& entry : package.GetEntries()) {
        if (entry.name.ends_with(kModelSuffix)) modelEntry = entry.name;
        if (entry.name.ends_with(kBlobSuffix)) blobEntry = entry.name;
    }
    // Tested before anything is written, so an incomplete package creates no directory.
    if (modelEntry.empty() || blobEntry.empty()) return false;
    // Extracted apart from the package, so no file of the user's beside it
    // is overwritten or deleted.
    m_pExtractDirectory.reset(new TVX::System::CFI::TemporaryDirectory("tessshared-tp3mf"));
    const char* directory = m_pExtractDirectory->GetPath().utf8_str();
    m_pathXmlFile = FileHandler::ExtractZipEntry(directory, kModelFileName, &package, modelEntry);
    m_pathBinFile = FileHandler::ExtractZipEntry(directory, kBlobFileName, &package, blobEntry);
    return CFI_ask_file_exist(m_pathXmlFile.utf8_str()) == CFI_SUCCESS &&
           CFI_ask_file_exist(m_pathBinFile.utf8_str()) == CFI_SUCCESS;
}

bool ToolPathReader::ReadXmlFile()
{
    DBC_PRECONDITION(! m_pathXmlFile.empty());
    try {
        std::ifstream file(m_pathXmlFile.utf8_str(), std::ios::binary);
        if (!file.is_open()) MFG_RAISE(ErrorCode::Failed, "Cannot open %s", m_pathXmlFile.utf8_str());
        // The whole text is held in memory because it is gone through twice: once for the outline
        // and once by the parser.
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        file.close();
        // Must come before read_xml, whose recursion the depth limit is there to bound.
        const MarkupOutline outline = OutlineMarkup(text);
        if (outline.bDocumentType) {
            MFG_RAISE(ErrorCode::Failed, "Toolpath.model holds a document type declaration, which is not allowed");
        }
        if (outline.nMaxDepth > kMaxElementDepth) MFG_RAISE(ErrorCode::Failed, "Toolpath.model nests too deeply");
        TextBuffer buffer(text);
        std::istream model(&buffer);
        Tree tree;
        boost::property_tree::read_xml(model, tree);
        // Parsed into a local tree first, so a failed parse leaves m_xmlTree as it was.
        m_xmlTree.swap(tree);
    } catch (const std::exception& caught) {
        const TVX::Error::Exception error = MFG_CAPTURE(caught);
        // The extracted model is removed on failure too, as the normal removal below is not
        // reached.
        CFI_delete_file(m_pathXmlFile.utf8_str(), 0);
        MFG_RAISE_IN_PLACE_OF(error, ErrorCode::Failed, "Eror reading Toolpath.model xml-file");
    }
    // The whole model is kept in the tree; the extracted copy is not needed.
    CFI_delete_file(m_pathXmlFile.utf8_str(), 0);
    return true;
}

// Empty when the model lacks the group. ReadProfiles then raises its own message, the same as for
// a group without profiles.
boost::optional<const ToolPathReader::Tree&> ToolPathReader::GetProfilesGroup() const
{
    return m_xmlTree.get_child_optional(kProfilesGroupPath);
}

boost::optional<const ToolPathReader::Tree&> ToolPathReader::GetMetaDataGroups() const
{
    return m_xmlTree.get_child_optional(kMetaDataGroupsPath);
}

// Throws when the layer group is missing, unlike the two optional groups above.
const ToolPathReader::Tree& ToolPathReader::GetLayerGroup() const
{
    return m_xmlTree.get_child(kLayerGroupPath);
}

// Profiles are collected in file order, because sequences refer to them by number.
void ToolPathReader::ReadProfiles(Contents& contents) const
{
    OwnedList<IToolPathProfile>& vecProfiles = contents.vecProfiles;
    DBC_PRECONDITION_C(vecProfiles.empty(), "Only load once");
    const boost::optional<const Tree&> group = GetProfilesGroup();
    if (group) {
        for (const auto& v : *group) {
            if (!IsElement(v.first)) continue;
            DBC_PRECONDITION(v.first == "tp:profile");
            std::unique_ptr<IToolPathProfile> pProfile = Owned(CreateToolPathProfile());
            // All three attributes are required: a profile lacking one makes the whole read fail.
            pProfile->SetDiameter(ReadNumber<double>(v.second, "<xmlattr>.diameter"));
            pProfile->SetLaserPower(ReadNumber<double>(v.second, "<xmlattr>.laserpower"));
            pProfile->SetSpeed(ReadNumber<double>(v.second, "<xmlattr>.speed"));
            vecProfiles.push_back(std::move(pProfile));
        }
    }
    if (vecProfiles.empty()) MFG_RAISE(ErrorCode::Failed, "Toolpath.model does not contain any profilegroup data");
}

// Each group becomes one record carrying the names of its entries as type strings, which IsOfType
// later compares with words such as border. A sequence's metadata_id is used as a position in the
// toolpath's list, so the order of the groups must be kept.
void ToolPathReader::ReadMetaData(Contents& contents) const
{
    OwnedList<IToolPathMetaData>& vecMetaData = contents.vecMetaData;
    DBC_PRECONDITION_C(vecMetaData.empty(), "Only load once");
    const boost::optional<const Tree&> groups = GetMetaDataGroups();
    if (groups) {
        for (const auto& metadatagroup : *groups) {
            if (!IsElement(metadatagroup.first)) continue;
            DBC_PRECONDITION(metadatagroup.first == "tp:metadatagroup");
            std::unique_ptr<IToolPathMetaData> toolPathMetaData = Owned(CreateToolPathMetaData());
            for (const auto& v : metadatagroup.second) {
                if (!IsElement(v.first)) continue;
                DBC_PRECONDITION(v.first == "tp:metadata");
                toolPathMetaData->AddTypeString(v.second.get<std::string>("<xmlattr>.name"));
            }
            DBC_ASSERT(! toolPathMetaData->GetTypeStrings().empty());
            vecMetaData.push_back(std::move(toolPathMetaData));
        }
    }
    if (vecMetaData.empty()) MFG_RAISE(ErrorCode::Failed, "Toolpath.model does not contain any metadata");
}

// Creates the layers with height, index and thickness but without sequences, and notes for each
// one where its element lies in the tree. LoadLayer uses that note later.
void ToolPathReader::ReadLayers(Contents& contents)
{
    OwnedList<IToolPathLayer>& vecLayers = contents.vecLayers;
    DBC_PRECONDITION_C(vecLayers.empty(), "Only load once");
    bool bHasPrevious = false;
    double previousZ = 0.0;
    for (const auto& layer : GetLayerGroup()) {
        if (!IsElement(layer.first)) continue;
        // The entry for the blob sits among the layers. It is checked for the expected reference
        // and number format, then skipped, so it takes up no layer index.
        if (layer.first != "tp:layer") {
            DBC_PRECONDITION_C(layer.first == "tp:bin",
                               "Unexpected format: the layergroup only has one none tp:layer child, the tp:bin");
            DBC_PRECONDITION_AS(HasAttribute(layer.second, "<xmlattr>.ref", "/3D/Toolpaths/Toolpath.tpbin"),
                                "layer.second.get<std::string>(\"<xmlattr>.ref\") == \"/3D/Toolpaths/Toolpath.tpbin\"",
                                "Unexpected tpbin definition");
            DBC_PRECONDITION_AS(HasAttribute(layer.second, "<xmlattr>.format", "float4"),
                                "layer.second.get<std::string>(\"<xmlattr>.format\") == \"float4\"",
                                "Unexpected float definition");
            continue;
        }
        const double z = ReadNumber<double>(layer.second, "<xmlattr>.tp:z");
        std::unique_ptr<IToolPathLayer> pLayer = Owned(CreateToolPathLayer());
        pLayer->SetZ(z);
        // Indices start at 1, as LoadLayer expects when it subtracts 1 to find the element.
        pLayer->SetIndex(vecLayers.size() + 1);
        // A layer's thickness is the distance to the next one, so it can be set only when that one
        // is read. Heights 0.05, 0.10 and 0.16 give 0.05 to the first layer and 0.06 to the
        // second.
        if (bHasPrevious) vecLayers.back()->SetThickness(z - previousZ);
        bHasPrevious = true;
        previousZ = z;
        vecLayers.push_back(std::move(pLayer));
        // Stores the address of the element inside the tree, not a copy of it.
        contents.layerElements.push_back({&layer.second, z});
    }
    DBC_ASSERT_C(vecLayers.size() >= 2, "layer thickness undefined, not enough layers defined");
    // The last layer has no successor and takes the distance to its predecessor: 0.06 in the
    // example above. A single layer gets no thickness here.
    if (vecLayers.size() >= 2) {
        IToolPathLayer& last = *vecLayers.back();
        last.SetThickness(last.GetZ() - vecLayers[vecLayers.size() - 2]->GetZ());
    }
    DBC_POSTCONDITION(! vecLayers.empty());
}

void ToolPathReader::ComputeBlobSize()
{
    DBC_PRECONDITION(! m_pathBinFile.empty());
    if (!IsFileOpen()) Open();
    // Has to follow Open, which resets the flag. It marks the blob as one that LoadLayer may
    // close.
    m_bLeftOpenByOpenFile = true;
    m_pBinaryFloatBlob->seekg(0, std::ios::end);
    const std::streamoff size = m_pBinaryFloatBlob->tellg();
    // tellg reports failure as -1, which must be caught before the conversion to unsigned would
    // make it huge.
    if (size < 0) MFG_RAISE(ErrorCode::Failed, kBlobMissing);
    // Bytes beyond the last whole float are dropped: 4098 bytes count as 1024 floats.
    m_numberOfFloats = static_cast<std::uint64_t>(size) / kBytesPerFloat;
    m_pBinaryFloatBlob->clear();
    m_pBinaryFloatBlob->seekg(0, std::ios::beg);
}

// Clears the flag, so a blob opened by a direct call stays open when LoadLayer runs.
void ToolPathReader::Open()
{
    DBC_PRECONDITION_C(m_pBinaryFloatBlob == nullptr, "Only open once");
    m_pBinaryFloatBlob.reset();
    m_bLeftOpenByOpenFile = false;
    // Opened through a local pointer, so after a failure the member is null and IsFileOpen answers
    // false.
    std::unique_ptr<std::ifstream> pBlob(new std::ifstream(m_pathBinFile.utf8_str(), std::ios::in | std::ios::binary));
    if (!pBlob->is_open()) MFG_RAISE(ErrorCode::Failed, kBlobMissing);
    m_pBinaryFloatBlob = std::move(pBlob);
}

// The path and the measured size are kept, so Open can be called again without a new measurement.
void ToolPathReader::Close()
{
    DBC_PRECONDITION_C(m_pBinaryFloatBlob != nullptr, "Must be open to be closed");
    m_pBinaryFloatBlob.reset();
    m_bLeftOpenByOpenFile = false;
}

bool ToolPathReader::IsFileOpen() const
{
    return m_pBinaryFloatBlob != nullptr && m_pBinaryFloatBlob->is_open();
}

// Does nothing for a layer that already has sequences. One whose index or height matches no
// element is given an empty list, so a later call looks for it again.
void ToolPathReader::LoadLayer(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(pLayer != nullptr);
    if (!pLayer || !pLayer->GetSequences().empty()) return;
    SequenceList sequences;
    try {
        const std::uint64_t nIndex = pLayer->GetIndex();
        if (nIndex >= 1 && nIndex <= m_layerElements.size()) {
            const LayerElement& element = m_layerElements[nIndex - 1];
            // The index alone is not enough: if the layer's height no longer agrees with the
            // element found there, that element is not taken as its own.
            if (std::fabs(element.z - pLayer->GetZ()) <= kHeightTolerance) sequences = ReadSequences(*element.pElement);
        }
    } catch (const std::exception& caught) {
        const TVX::Error::Exception error = MFG_CAPTURE(caught);
        MFG_RAISE_IN_PLACE_OF(error, ErrorCode::Failed, kSequenceError);
    }
    // Set only after all sequences were read, so a failure leaves the layer without a partial
    // list.
    pLayer->SetSequences(std::move(sequences));
    // The blob that OpenFile measured is not needed for the sequences; one
    // the host opened itself stays open.
    if (m_bLeftOpenByOpenFile) Close();
}

SequenceList ToolPathReader::ReadSequences(const Tree& element) const
{
    // The first pass counts the elements so that the list can be reserved at its full size; the
    // second one builds the records.
    std::size_t nNumberSequences = 0;
    for (const auto& v : element) {
        if (!IsElement(v.first)) continue;
        DBC_PRECONDITION(v.first == "tp:sequence");
        ++nNumberSequences;
    }
    OwnedList<IToolPathSequence> owned;
    owned.reserve(nNumberSequences);
    std::size_t nIndexSequence = 0;
    for (const auto& v : element) {
        if (!IsElement(v.first)) continue;
        DBC_PRECONDITION(v.first == "tp:sequence");
        std::unique_ptr<IToolPathSequence> pSequence = Owned(CreateToolPathSequence());
        ReadSequence(v, *pSequence);
        owned.push_back(std::move(pSequence));
        ++nIndexSequence;
    }
    DBC_ASSERT(nIndexSequence == nNumberSequences);
    // Until this point the list owns the sequences, so an exception in ReadSequence deletes those
    // already built.
    return Release(owned);
}

// Combines two levels of the model: the metadata and profile numbers are attributes of the
// sequence, while position and count are attributes of its tp:bin child.
void ToolPathReader::ReadSequence(const Node& sequence, IToolPathSequence& toolPathSequence) const
{
    try {
        DBC_PRECONDITION(sequence.first == "tp:sequence");
        std::size_t nSize = 0;
        for (const auto& v : sequence.second) {
            if (!IsElement(v.first)) continue;
            DBC_ASSERT(v.first == "tp:bin");
            const auto nIndexMetaData = ReadNumber<unsigned int>(sequence.second, "<xmlattr>.metadata_id");
            const auto nIndexProfile = ReadNumber<unsigned int>(sequence.second, "<xmlattr>.profile_id");
            const auto nPosition = ReadNumber<unsigned int>(v.second, "<xmlattr>.pos");
            const boost::optional<unsigned int> count = ReadOptionalNumber<unsigned int>(v.second, "<xmlattr>.count");
            // Without a count the sequence keeps its initial zeros for indices, position and
            // number of vectors.
            if (count) toolPathSequence.SetData(nIndexMetaData, nIndexProfile, nPosition, *count);
            ++nSize;
            DBC_ASSERT_C(nSize == 1, "A tp:sequence should only contain a single tp:bin child");
        }
        DBC_ASSERT_C(nSize == 1, "Not empty either");
    } catch (const std::exception& caught) {
        const TVX::Error::Exception error = MFG_CAPTURE(caught);
        MFG_RAISE_IN_PLACE_OF(error, ErrorCode::Failed, kSequenceError);
    }
}

// Returns the x, y pairs of one sequence; z is not in the blob but comes from the layer. Position
// and count originate in the model, so both are checked against the measured size before anything
// is allocated or read.
TVX::vector<float> ToolPathReader::ReadPath(IToolPathSequence* pSequence)
{
    DBC_PRECONDITION(pSequence != nullptr);
    DBC_PRECONDITION(this->IsFileOpen());
    if (!pSequence || !IsFileOpen()) return TVX::vector<float>();
    const std::uint64_t nBlobBytes = m_numberOfFloats * kBytesPerFloat;
    const std::uint64_t nPosition = pSequence->GetPosition();
    // Must come before the subtraction below, which would wrap for a position past the end. A
    // position exactly at the end is refused even when the sequence has no floats.
    if (nPosition >= nBlobBytes) MFG_RAISE(ErrorCode::Failed, kOutsideBlob);
    // GetNumberFloats counts x, y and z, whereas the blob stores x and y. Ten separate vectors
    // give 60, so 40 floats are read.
    const std::uint64_t nFloats = (pSequence->GetNumberFloats() / 3) * 2;
    // Dividing the remaining bytes avoids an overflow that multiplying the count could cause. In a
    // blob of 4096 bytes, those 40 floats fit from position 3936 (160 bytes left) but not from
    // 4000, where 24 floats remain.
    if (nFloats > (nBlobBytes - nPosition) / kBytesPerFloat) MFG_RAISE(ErrorCode::Failed, kOutsideBlob);

    std::ifstream& blob = *m_pBinaryFloatBlob;
    // An earlier read may have left an error state on the stream, which would make the seek fail.
    blob.clear();
    blob.seekg(static_cast<std::streamoff>(nPosition), std::ios::beg);
    if (blob.bad() || blob.fail() || blob.eof()) MFG_RAISE(ErrorCode::Failed, "ToolPathReader::ReadPath : error on seekg");
    // The blob's floats are little-endian, as on every host the library runs on.
    TVX::vector<float> floats(nFloats, 0.0f);
    const std::streamsize nBytes = static_cast<std::streamsize>(nFloats * kBytesPerFloat);
    blob.read(reinterpret_cast<char*>(floats.data()), nBytes);
    // The range was checked against the blob's size; a short read means the
    // extracted blob changed underneath.
    if (blob.gcount() != nBytes) MFG_RAISE(ErrorCode::Failed, kOutsideBlob);
    return floats;
}

// The blob has no z values to deliver, so points in space are not available from this reader;
// ReadPath supplies the pairs instead.
PointVector ToolPathReader::ReadPath3D(IToolPathSequence*)
{
    DBC_ASSERT_C(false, "Load 2d points");
    return PointVector();
}

void ToolPathReader::Load3DPoints(IToolPathLayer*)
{
    DBC_ASSERT_C(false, "Load 2d points");
}

IPathReader* Create3MFPathReader()
{
    DBC_ASSERT_C(false, "Materialise has changed the format, this reader must be rewritten. Latest changes never tested.");
    // Nothing here keeps hold of the new reader, so deleting it is up to the caller.
    return new ToolPathReader();
}

} // namespace TVX::Mfg::AM::Shared
