/*
 * Sets up the package layer's reader for one entry and runs it, with errors raised as
 * Structure3MF. For a model part the bytes pass through ModelPartFilter before they reach the
 * parser; other parts go to it directly.
 */
#include "slices3mf/model3mf/XmlEntryReader.h"
#include "foundation/Errors.h"
#include "slices3mf/model3mf/ModelPartFilter.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFData"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

const Package::PartErrors kEntryErrors{ErrorCode::Structure3MF, TESSSHARED_COMPONENT, false};

/// The model part's bulk elements left out on the way to the parser.
class BulkFilter : public Package::XmlPrefilter {
public:
    // The filter's callback holds a reference to reader and feeds it what passes, so reader must
    // outlive this object; ReadXmlEntry declares it first for that reason.
    explicit BulkFilter(Package::XmlReader& reader)
        : m_filter([&reader](const char* bytes, std::size_t size) { return reader.Feed(bytes, size); })
    {
    }
    bool Feed(const char* bytes, std::size_t size) override { return m_filter.Feed(bytes, size); }
    bool Finish() override { return m_filter.Finish(); }

private:
    ModelPartFilter m_filter;
};

} // namespace

void ReadXmlEntry(const TVX::System::CFI::ZipFile& package, const TVX::UString& entryName, XmlElementHandler& handler,
                  std::uint64_t maxBytes, bool bModelPart)
{
    Package::XmlOptions options;
    options.names = bModelPart ? Package::XmlNames::Qualified : Package::XmlNames::AsWritten;
    options.bText = true;
    Package::XmlReader reader(entryName.str(), handler, options, kEntryErrors);
    BulkFilter filter(reader);
    // The filter is built in either mode but handed over only for a model part.
    reader.Read(package, entryName, {maxBytes, std::nullopt}, bModelPart ? &filter : nullptr);
}

} // namespace TVX::Mfg::AM::Shared::_3MF
