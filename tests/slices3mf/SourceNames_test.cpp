// Errors and contract reports name the component that made them, whichever
// file of it holds the code.
#include <gtest/gtest.h>

#include "Mfg_AM_Shared_CliSliceReader.h"
#include "Mfg_AM_Shared_FixPolyline.h"
#include "Mfg_AM_Shared_Polyline.h"
#include "TestSupport.h"

namespace {

namespace S = TVX::Mfg::AM::Shared;

/// The file of the only assertion report that body makes.
template <class Body>
std::string ReportingComponent(Body&& body)
{
    // Raised before body runs, so that its failed assertions are recorded.
    TestSupport::CheckingLevel checking(1);
    body();
    const auto& reports = TVX::Testing::AssertionReports();
    // No report, or more than one, gives an empty name, which fails the comparison in the caller.
    return reports.size() == 1 ? reports.front().file : "";
}

TEST(SourceNames, ErrorsAndReportsOfTheSliceAreasNameTheirComponent)
{
    TestSupport::ScratchDirectory scratch;
    const std::string ascii = scratch.File("geometry.cli");
    // Direction 7 is outside 0 to 2, so parsing raises an error.
    TestSupport::WriteFile(ascii, "$$HEADERSTART\n$$ASCII\n$$UNITS/1\n$$LAYERS/1\n$$HEADEREND\n$$GEOMETRYSTART\n"
                                  "$$LAYER/1\n$$POLYLINE/1,7,1,0,0\n");
    EXPECT_EQ(TestSupport::RaisingComponent([&] { S::CreateCliReader(ascii); }), "Mfg_AM_Shared_CliSliceReader");
    const std::string binary = scratch.File("geometry-binary.cli");
    // Command 999 is unknown. The two bytes after it matter: an index at the very end of the data
    // would end the parse without an error.
    TestSupport::WriteFile(binary, TestSupport::Bytes().text("$$HEADERSTART\n$$BINARY\n$$UNITS/1\n$$HEADEREND")
                                       .u16(128).u16(1).u16(999).u16(0).str());
    EXPECT_EQ(TestSupport::RaisingComponent([&] { S::CreateCliReader(binary); }), "Mfg_AM_Shared_CliSliceReader");

    S::PolylineVector none;
    S::PolylineVector rejected;
    // The null third argument provokes the report.
    EXPECT_EQ(ReportingComponent([&] { S::PolylineFixing(none, rejected, nullptr); }), "Mfg_AM_Shared_FixPolyline");
    // Called directly, the helper reports under its own component.
    EXPECT_EQ(ReportingComponent([] { S::Utils::IsCurveClockwise(nullptr); }), "Mfg_AM_Shared_Utils");
}

} // namespace
