#pragma once
// New random UUIDs.
#include "quorv/UString.h"

/// A new random (version 4) UUID as braced text,
/// "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}" in upper-case hex digits.
TVX::UString UUID_create();
