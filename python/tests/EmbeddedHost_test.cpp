// A host that shows contract reports its own way embeds Python and imports
// tessshared: its checking level and its assertion listener stay its own,
// and its listener keeps getting every report, those of Python's calls too.
#include <atomic>
#include <string>

#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include "Mfg_AM_Shared_Polyline.h"
#include "quorv/Error.h"

namespace {

namespace py = pybind11;
namespace S = TVX::Mfg::AM::Shared;

std::atomic<int> g_hostReports{0};

void CountReport(const char*, int, const char*) { ++g_hostReports; }

/// The host's own level and listener, set before Python starts; the
/// process's again at the end.
class HostSettings {
public:
    explicit HostSettings(int level)
        : m_previousLevel(MACH__checking_level), m_pPreviousListener(TVX::Error::SetAssertionListener(&CountReport))
    {
        MACH__checking_level = level;
        g_hostReports = 0;
    }
    ~HostSettings()
    {
        MACH__checking_level = m_previousLevel;
        TVX::Error::SetAssertionListener(m_pPreviousListener);
    }
    HostSettings(const HostSettings&) = delete;
    HostSettings& operator=(const HostSettings&) = delete;

private:
    int m_previousLevel;
    TVX::Error::AssertionListener m_pPreviousListener;
};

/// Runs body(tessshared) in an interpreter that imported the package of
/// this build; a Python error fails the test while the interpreter lives.
template <class Body>
void WithPackage(Body&& body)
{
    const py::scoped_interpreter python;
    try {
        const py::module_ sys = py::module_::import("sys");
        sys.attr("dont_write_bytecode") = true;
        sys.attr("path").attr("insert")(0, TESSSHARED_PYTHON_PATH);
        body(py::module_::import("tessshared"));
    } catch (const py::error_already_set& e) {
        ADD_FAILURE() << e.what();
    }
}

/// The host's own call that breaks a contract: a solid polyline that is not closed.
void HostBreaksAContract()
{
    S::Point3Vector points{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
    S::PolylineVector made{S::CreatePolyline(points, true)};
    S::FreePolylines(made);
}

/// The ContractWarnings Python sees of a read whose file breaks one contract.
int WarningsOfAPythonRead(const py::module_& tessshared)
{
    py::dict scope;
    scope["tessshared"] = tessshared;
    scope["path"] = std::string(TESSSHARED_EXAMPLES_DIR) + "/toolpath.3mf";
    py::exec(R"(
import warnings
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    tessshared.read_toolpath(path)
count = sum(issubclass(w.category, tessshared.ContractWarning) for w in caught)
)",
             scope);
    return scope["count"].cast<int>();
}

TEST(EmbeddedPython, ImportingThePackageLeavesTheHostsLevelAndListener)
{
    const HostSettings host(1);
    WithPackage([](const py::module_& tessshared) {
        EXPECT_EQ(MACH__checking_level, 1);
        EXPECT_EQ(TVX::Error::SetAssertionListener(&CountReport), &CountReport);
        HostBreaksAContract();
        EXPECT_EQ(g_hostReports, 1);
        // Python's read reports to the host alone: Python asked for no warnings.
        EXPECT_EQ(WarningsOfAPythonRead(tessshared), 0);
        EXPECT_EQ(g_hostReports, 2);
    });
}

TEST(EmbeddedPython, ContractsCheckedFromPythonStillReachTheHostsListener)
{
    const HostSettings host(0);
    WithPackage([](const py::module_& tessshared) {
        EXPECT_EQ(tessshared.attr("check_contracts")(1).cast<int>(), 0);
        EXPECT_EQ(WarningsOfAPythonRead(tessshared), 1);
        EXPECT_EQ(g_hostReports, 1);
        // The host's own report is its alone; Python's next call issues only its own.
        HostBreaksAContract();
        EXPECT_EQ(g_hostReports, 2);
        EXPECT_EQ(WarningsOfAPythonRead(tessshared), 1);
        EXPECT_EQ(g_hostReports, 3);
        EXPECT_EQ(tessshared.attr("check_contracts")(0).cast<int>(), 1);
        HostBreaksAContract();
        EXPECT_EQ(g_hostReports, 3);
    });
}

} // namespace
