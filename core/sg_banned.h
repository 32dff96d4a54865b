// C functions that copy or format without a bound are banned from the
// project's code: a call to one of them does not compile. The build includes
// this header ahead of every project source (-include); the C headers that
// declare the functions come first, so their own declarations stay intact.
// Use the bounded forms instead: memcpy with a known size, snprintf,
// _snwprintf or swprintf with a count, String's Append and Format.
//
// Only the C library is banned here: this header brings no <windows.h>, so
// a file that must compile without the platform's headers still does. The
// platform's own unbounded text functions (lstrcpyW, wsprintfW and their
// kin) are banned where <windows.h> comes in, in sg_win.h.
#pragma once
#ifdef __cplusplus
#include <cstdio>
#include <cstring>
#include <cwchar>
#else
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#endif

#define SG_BANNED(name) sorry_##name##_is_banned_use_a_bounded_form

#undef strcpy
#define strcpy(...) SG_BANNED(strcpy)
#undef strcat
#define strcat(...) SG_BANNED(strcat)
#undef sprintf
#define sprintf(...) SG_BANNED(sprintf)
#undef vsprintf
#define vsprintf(...) SG_BANNED(vsprintf)
// The wide copies are banned by an error attribute on their declaration,
// not by a macro: the platform's headers call wcscpy in an inline function
// of their own (stralign.h on x86), which a macro would break. A call that
// the compiler emits does not compile.
#ifdef __cplusplus
extern "C" {
#endif
wchar_t* __cdecl wcscpy(wchar_t* __restrict__, const wchar_t* __restrict__)
    __attribute__((error("wcscpy is banned: use a bounded form")));
wchar_t* __cdecl wcscat(wchar_t* __restrict__, const wchar_t* __restrict__)
    __attribute__((error("wcscat is banned: use a bounded form")));
#ifdef __cplusplus
}
#endif
// The forms without a count (the ISO swprintf and vswprintf take one).
#undef _swprintf
#define _swprintf(...) SG_BANNED(_swprintf)
#undef _vswprintf
#define _vswprintf(...) SG_BANNED(_vswprintf)
