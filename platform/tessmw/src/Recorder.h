#pragma once
// What the kit records for tests and the switches that make it fail; see
// tessmw/Testing.h. Recording is off unless a test turns it on.
#include <string>

#include "tessmw/Testing.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::MW {

/// The kit's source name in the errors it raises.
constexpr const char* kComponent = "tessmw";

bool Fails(Testing::Failure failure);
bool IsRecording();
/// Appends a call text while recording.
void RecordCall(const std::string& call);
void RecordMesh(const TVX::vector<std::uint32_t>& indices, const TVX::vector<double>& vertices, bool bSupport,
                const TVX::UString& name);
/// Counts of live objects, kept whether or not recording is on.
void CountProcessor(int delta);
void CountPathReader(int delta);

} // namespace TVX::Mfg::AM::MW
