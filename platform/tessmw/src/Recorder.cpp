/*
 * Keeps process-wide state for tests: a set of failure switches that Fails looks up, and lists of
 * calls and meshes that grow only while recording is on. One mutex guards these containers. The
 * recording flag and the live-object counts are atomics, read without it.
 */
#include "Recorder.h"

#include <atomic>
#include <mutex>
#include <set>

namespace TVX::Mfg::AM::MW {

namespace {

std::mutex g_mutex;
std::set<Testing::Failure> g_failures;
std::vector<std::string> g_calls;
std::vector<Testing::ReceivedMesh> g_meshes;
std::atomic<bool> g_recording{false};
std::atomic<int> g_processors{0};
std::atomic<int> g_pathReaders{0};

} // namespace

bool Fails(Testing::Failure failure)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_failures.count(failure) != 0;
}

bool IsRecording() { return g_recording; }

void RecordCall(const std::string& call)
{
    if (!g_recording) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back(call);
}

void RecordMesh(const TVX::vector<std::uint32_t>& indices, const TVX::vector<double>& vertices, bool bSupport,
                const TVX::UString& name)
{
    if (!g_recording) return;
    // Built before the lock is taken, so the mutex is held only while the finished mesh is moved
    // in.
    Testing::ReceivedMesh mesh;
    mesh.indices.assign(indices.begin(), indices.end());
    mesh.vertices.assign(vertices.begin(), vertices.end());
    mesh.bSupport = bSupport;
    mesh.name = name.str();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_meshes.push_back(std::move(mesh));
}

void CountProcessor(int delta) { g_processors += delta; }
void CountPathReader(int delta) { g_pathReaders += delta; }

namespace Testing {

void SetFailure(Failure failure, bool bFails)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (bFails) {
        // A set, so switching a failure on twice still takes one switch-off to clear.
        g_failures.insert(failure);
    } else {
        g_failures.erase(failure);
    }
}

// Leaves the live counts alone: zeroed with one object alive, its later -1 would give -1.
void Reset()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_failures.clear();
    g_calls.clear();
    g_meshes.clear();
    g_recording = false;
}

void RecordCalls(bool bRecord) { g_recording = bRecord; }

std::vector<std::string> Calls()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copied before the lock is released, so later recording cannot change the caller's list.
    return g_calls;
}

std::vector<ReceivedMesh> ReceivedMeshes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_meshes;
}

int LiveProcessors() { return g_processors; }
int LivePathReaders() { return g_pathReaders; }

} // namespace Testing
} // namespace TVX::Mfg::AM::MW
