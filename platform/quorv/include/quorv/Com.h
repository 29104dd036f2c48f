#pragma once
// The COM runtime's per-thread initialisation, as the 3MF library's callers
// frame their work with it.

/// Initialises COM on the calling thread: 0 the first time on the thread, 1
/// when it already was (both success); negative on failure. Each successful
/// call is balanced by one CoUninitialize on the same thread.
long CoInitialize(void* reserved);
/// Undoes one successful CoInitialize of the calling thread.
void CoUninitialize();
