#include "slices3mf/model3mf/PackageScan.h"
#include "slices3mf/model3mf/ComponentPathGuard.h"
#include "slices3mf/model3mf/PackageRelationships.h"
#include "slices3mf/model3mf/XmlEntryReader.h"

#include <cstdint>
#include <limits>
#include <memory>

#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

/// Model parts are streamed whatever their size.
constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

bool IsModelPart(const TVX::UString& entryName)
{
    const std::string& name = entryName.str();
    return name.size() >= 6 && TVX::UString(name.substr(name.size() - 6)).equal_i(".model");
}

/// The components of every model part but the root part, which the scan
/// of the root part fed already.
void FeedOtherModelParts(const TVX::System::CFI::ZipFile& package, const TVX::UString& rootPart,
                         ComponentPathGuard& guard)
{
    for (const auto& entry : package.GetEntries()) {
        if (entry.name == rootPart || !IsModelPart(entry.name)) continue;
        guard.StartPart(entry.name.str());
        PartComponents handler(guard);
        try {
            ReadXmlEntry(package, entry.name, handler, kUnbounded, true);
        } catch (const std::exception&) {
            // lib3MF judges a part that cannot be read; what was seen counts.
            if (IsHostileRefusal(std::current_exception())) throw;
        }
    }
}

} // namespace

PackageScan ScanPackage(const TVX::UString& file3mf)
{
    PackageScan scan;
    std::unique_ptr<TVX::System::CFI::ZipFile> package;
    try {
        package = std::make_unique<TVX::System::CFI::ZipFile>(file3mf);
    } catch (const std::exception&) {
        scan.failure = std::current_exception();
        return scan;
    }
    ComponentPathGuard guard;
    try {
        scan.contents = ReadModelPart(*package, RootModelPartName(*package), guard);
    } catch (const std::exception&) {
        scan.failure = std::current_exception();
        if (IsHostileRefusal(scan.failure)) throw;
    }
    FeedOtherModelParts(*package, scan.contents.partName, guard);
    guard.Check();
    return scan;
}

} // namespace TVX::Mfg::AM::Shared::_3MF
