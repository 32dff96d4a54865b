// Optional system functions, looked up by name at start-up, and the
// single-character case rules built on them.
#pragma once
#include "sg_win.h"

struct BindingEntry {
  const char* name;     // null ends the table
  FARPROC* target;
  int optional;         // 1: the function may be missing
};

HMODULE LoadSystemLibrary(const char* name);
bool BindTable(HMODULE module, const BindingEntry* table);

// Bound at start-up; null when the system lacks them.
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
// Lower-cases every character for which IsUpperCharW holds.
void LowerCaseInPlaceW(wchar_t* text, int count);
