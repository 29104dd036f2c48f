#pragma once
// Marks the functions and classes that the library exports to its host.
// Everything else stays hidden.
#if defined(_WIN32)
#  if defined(TESSSHARED_BUILDING)
#    define TESSSHARED_API __declspec(dllexport)
#  else
#    define TESSSHARED_API __declspec(dllimport)
#  endif
#else
#  define TESSSHARED_API __attribute__((visibility("default")))
#endif
