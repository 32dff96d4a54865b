// The one door to <windows.h> for the core library and the programs built on it.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Casts a GetProcAddress result to the function pointer type it really has.
// Going through void* keeps -Wcast-function-type quiet without a pragma.
template <typename Fn>
inline Fn FunctionCast(FARPROC proc) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}
