#pragma once
// The kit's interfaces and test hooks are used across library boundaries;
// everything else of the kit stays inside it.
#if defined(_WIN32)
#  if defined(TESSMW_BUILDING)
#    define TESSMW_API __declspec(dllexport)
#  else
#    define TESSMW_API __declspec(dllimport)
#  endif
#else
#  define TESSMW_API __attribute__((visibility("default")))
#endif
