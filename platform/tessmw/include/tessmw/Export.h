#pragma once
// The kit's interfaces and test hooks are used across library boundaries;
// everything else of the kit stays inside it.
#define TESSMW_API __attribute__((visibility("default")))
