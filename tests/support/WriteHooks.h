#pragma once
// Hooks for tests of the write path. They live in the test support library,
// not in the platform's: a test program that uses them puts its own link(2)
// before the C library's, so that the replacement files that the library
// writes keep no hook state of their own.
#include <functional>
#include <string>

namespace TVX::Testing {

/// Runs action once, on the thread that next gives a file a name of its own
/// with link(2) (a finished replacement file's CommitAsNew; the replacement
/// file's own ".~" names do not count), just before the name is taken, with
/// that name; null disarms an action that has not run.
void BeforeNextNewName(std::function<void(const std::string& name)> action);
/// While set, files meet a file system without hard links: every second
/// name made for a file with link(2) is refused (EPERM).
void RefuseHardLinks(bool bRefused);

} // namespace TVX::Testing
