// C functions that copy or format without a bound are banned from the
// project's code: a call to one of them does not compile. The build includes
// this header ahead of every project source (-include); the headers that
// declare the functions come first, so their own declarations stay intact.
// Use the bounded forms instead: memcpy with a known size, snprintf,
// _snwprintf or swprintf with a count, String's Append and Format.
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
#ifdef _WIN32
#include <windows.h>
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
#undef wcscpy
#define wcscpy(...) SG_BANNED(wcscpy)
#undef wcscat
#define wcscat(...) SG_BANNED(wcscat)
// The forms without a count (the ISO swprintf and vswprintf take one).
#undef _swprintf
#define _swprintf(...) SG_BANNED(_swprintf)
#undef _vswprintf
#define _vswprintf(...) SG_BANNED(_vswprintf)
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
