// Optional system functions, looked up by name at start-up, and the
// single-character case rules built on them.
#pragma once
#include "sg_win.h"

// One entry of a binding table; a table ends with an entry whose name is
// null.
struct BindingEntry {
  const char* name;     // null ends the table
  FARPROC* target;      // the pointer variable to fill
  int optional;         // 1: the function may be missing
};

// Loads a DLL from the Windows system folder only, never through the search
// path. Answers null for a null name, when the system folder is unknown, or
// when the full path would not fit in 1,024 characters; in that last case
// nothing is loaded and the last-error value is left alone.
HMODULE LoadSystemLibrary(const char* name);

// Looks up every entry of the table in the module (a null module gives null
// for every entry) and stores the result, null included, in the entry's
// pointer variable. False when an entry that is not optional is missing; the
// walk always goes on to the end of the table.
bool BindTable(HMODULE module, const BindingEntry* table);

// The target of a binding entry for a function pointer variable of any type.
template <typename Fn>
FARPROC* BindingSlot(Fn* variable) {
  return reinterpret_cast<FARPROC*>(variable);
}

// Bound at start-up, before main; null when the system lacks them.
extern BOOL(WINAPI* p_TryEnterCriticalSection)(LPCRITICAL_SECTION);
extern BOOL(WINAPI* p_IsCharLowerW)(WCHAR);
extern BOOL(WINAPI* p_IsCharUpperW)(WCHAR);
extern BOOL(WINAPI* p_IsCharAlphaW)(WCHAR);
extern LPWSTR(WINAPI* p_CharLowerW)(LPWSTR);
extern LPWSTR(WINAPI* p_CharUpperW)(LPWSTR);
extern LONG(WINAPI* p_RtlGetVersion)(OSVERSIONINFOW*);
extern const char*(__cdecl* p_wine_get_version)();

// Single-character case mapping through user32, with the Latin-1 rules when
// the functions are missing.
wchar_t UpperCharW(wchar_t ch);
wchar_t LowerCharW(wchar_t ch);
bool IsUpperCharW(wchar_t ch);
// Lower-cases every character for which IsUpperCharW holds. A count of
// 0x7FFFFFFF (WholeLength) runs to the terminating NUL.
void LowerCaseInPlaceW(wchar_t* text, int count);

// The Latin-1 rules themselves.
// Upper: a-z and U+00E0...U+00FE except U+00F7 become 32 lower; U+00FF
// becomes U+0178; everything else is unchanged.
wchar_t Latin1UpperW(wchar_t ch);
// Capital: A-Z and U+00C0...U+00DE except U+00D7.
bool Latin1IsUpperW(wchar_t ch);
// Lower: a capital as above becomes 32 higher; everything else is unchanged.
wchar_t Latin1LowerW(wchar_t ch);
