#pragma once
// The inspector's WZA job modes.
#include "InspectModes.h"

namespace Inspect {

/// wza FILE [--no-points]: the job's toolpath and its "job" header as JSON.
int RunWza(const Arguments& arguments);
/// wza-copy IN OUT: reads IN with every point and writes it to OUT.
int RunWzaCopy(const Arguments& arguments);

} // namespace Inspect
