// The one door to <windows.h> for the core library and the programs built on it,
// and to the shell's path functions (<shlwapi.h>) that the core uses.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shlwapi.h>

// The platform's text functions that copy or format without a bound do not
// compile (the C library's are banned by sg_banned.h, which the build puts
// ahead of every source). They are banned here, after their declarations.
#ifndef SG_BANNED
#define SG_BANNED(name) sorry_##name##_is_banned_use_a_bounded_form
#endif
#undef lstrcpyA
#define lstrcpyA(...) SG_BANNED(lstrcpyA)
#undef lstrcpyW
#define lstrcpyW(...) SG_BANNED(lstrcpyW)
#undef lstrcatA
#define lstrcatA(...) SG_BANNED(lstrcatA)
#undef lstrcatW
#define lstrcatW(...) SG_BANNED(lstrcatW)
#undef wsprintfA
#define wsprintfA(...) SG_BANNED(wsprintfA)
#undef wsprintfW
#define wsprintfW(...) SG_BANNED(wsprintfW)
#undef wvsprintfA
#define wvsprintfA(...) SG_BANNED(wvsprintfA)
#undef wvsprintfW
#define wvsprintfW(...) SG_BANNED(wvsprintfW)

// Casts a GetProcAddress result to the function pointer type it really has.
// Going through void* keeps -Wcast-function-type quiet without a pragma.
template <typename Fn>
inline Fn FunctionCast(FARPROC proc) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}
