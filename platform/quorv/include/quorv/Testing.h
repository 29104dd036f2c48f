#pragma once
// Hooks of the platform stand-in for tests: what the platform received and
// switches that make its calls fail. The host's platform has none of these;
// only tests include this header.
//
// Each hook is process-wide state of the platform library, kept from its
// load to the end of the process: the assertion reports and notes received
// (at most 100,000 of each), the log text, counters of calls, and switches
// and library redirects that are off until a test sets them, which the
// shipped paths read before the call they would change. The write path
// (replacement files, the zip writer) keeps and reads none: its hooks are
// the test support's (WriteHooks.h), which put a link(2) of their own in
// the test program.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace TVX::Testing {

// Errors: what ERROR_assertion_failed and ERROR_note received.
struct Report {
    std::string file;
    int line = 0;
    std::string format;
    std::string text;
};
const std::vector<Report>& AssertionReports();
const std::vector<Report>& Notes();
void ClearReports();

// Files and directories.
/// Directory handles opened and not yet closed.
int OpenDirectoryHandles();
/// How often CFI_close_file and CFI_delete_directory_recursively were called.
int CloseFileCalls();
int DeleteDirectoryCalls();
/// Makes the next n calls of CFI_merge_filespec fail.
void FailNextMergeFilespec(int n);
/// Makes the next n calls of CFI_open_directory fail.
void FailNextOpenDirectory(int n);
/// The next n directory entries read come without a name.
void NamelessNextDirectoryEntries(int n);
/// How often CFI_free_file_header was called.
int FreeFileHeaderCalls();

// Positioned files.
/// Runs action once, on the thread that opens the next PositionedFile, just
/// before it opens its file; null disarms an action that has not run.
void BeforeNextPositionedOpen(std::function<void()> action);
/// Every positioned read whose bytes take in one of offsets fails, in any
/// file, until the next call; an empty list ends it.
void FailPositionedReadsOver(std::vector<std::uint64_t> offsets);

// Zip archives.
/// How many zip archives were opened (ZipFile made) in the process.
int ZipArchiveOpens();

// Loading.
enum class LoaderFailure { Raise, ReturnNull };
/// How the loader answers a library or symbol it cannot find.
void SetLoaderFailure(LoaderFailure mode);
/// How often LDR_load_image was called.
int LoadImageCalls();
/// LocateLibrary answers for name as it would for replacement (an empty
/// replacement: not found); a replacement equal to name ends the redirect.
void RedirectLibrary(const std::string& name, const std::string& replacement);

// COM.
/// Successful CoInitialize calls of the calling thread not yet balanced.
int ComInitialisations();
/// Makes the next n calls of CoInitialize fail.
void FailNextCoInitialize(int n);

// The log stream.
/// Everything written to syslog since the last clear.
std::string SyslogText();
void ClearSyslog();

} // namespace TVX::Testing
