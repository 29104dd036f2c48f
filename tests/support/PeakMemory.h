#pragma once
// The peak memory of a piece of work, measured in a child process of its
// own so that what the test or benchmark process held before does not hide
// it.
#include <fstream>
#include <string>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Sanitized.h"

namespace PeakMemory {

/// An address-sanitized build keeps freed memory in quarantine and shadows
/// all of it: a peak there tells nothing of the code's own.
constexpr bool kMeaningful = !Sanitized::kAddress;

/// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); 0 when absent.
inline long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return 0;
}

/// How far the peak resident size grows while work runs, in megabytes, in
/// a child of its own; negative when the child could not run it or work
/// raised.
template <class Work>
double PeakGrowthMegabytes(Work work)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // Memory the parent freed goes back first, so that the child's
        // allocations show; a child starts with its parent's peak, which
        // clear_refs resets to the present size.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKilobytes("VmRSS");
        long growth = -1024;
        try {
            work();
            growth = StatusKilobytes("VmHWM") - before;
        } catch (...) {
        }
        const ssize_t written = write(pipeEnds[1], &growth, sizeof growth);
        _exit(written == sizeof growth ? 0 : 1);
    }
    close(pipeEnds[1]);
    long growth = -1024;
    if (child < 0 || ::read(pipeEnds[0], &growth, sizeof growth) != sizeof growth) growth = -1024;
    close(pipeEnds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return growth / 1024.0;
}

} // namespace PeakMemory
