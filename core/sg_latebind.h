// Optional system functions, looked up by name at start-up. Private to the
// core's sources (and tests): its pointers have the platform's types. The
// case rules built on them are in sg_charcase.h.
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
// ntdll's NtQueryInformationFile; the status block and the information are
// the caller's own structures of the documented layout.
extern LONG(WINAPI* p_NtQueryInformationFile)(HANDLE, void* status, void* information,
                                             ULONG length, int informationClass);
// ntdll's NtSetInformationFile, for a rename relative to an open folder,
// which kernel32's form refuses on some systems; and the system's error
// code for one of its statuses.
extern LONG(WINAPI* p_NtSetInformationFile)(HANDLE, void* status, void* information, ULONG length,
                                           int informationClass);
extern ULONG(WINAPI* p_RtlNtStatusToDosError)(LONG status);
// ntdll's NtQueryVolumeInformationFile, for the kind of device a handle
// leads to, which it tells without a call into the console.
extern LONG(WINAPI* p_NtQueryVolumeInformationFile)(HANDLE, void* status, void* information,
                                                   ULONG length, int informationClass);
