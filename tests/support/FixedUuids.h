#pragma once
// UUIDs numbered in the order they are made, for a test program that links
// FixedUuids.cpp: its UUID_create comes before the platform's, so that two
// writes of the same thing make the same bytes.
namespace TVX::Testing {

/// The next UUID made is number 1 again.
void RestartUuids();

} // namespace TVX::Testing
