// Late-bound system functions and the start-up bindings.
//
// The start-up bindings are made by a static object in this file. String
// calls UpperCharW (sg_charcase.cpp), which reads the pointers defined here,
// so every program that uses String links this object and with it the
// bindings.
#include "sg_latebind.h"

#include <string.h>


BOOL(WINAPI* p_TryEnterCriticalSection)(LPCRITICAL_SECTION) = nullptr;
BOOL(WINAPI* p_IsCharLowerW)(WCHAR) = nullptr;
BOOL(WINAPI* p_IsCharUpperW)(WCHAR) = nullptr;
BOOL(WINAPI* p_IsCharAlphaW)(WCHAR) = nullptr;
LPWSTR(WINAPI* p_CharLowerW)(LPWSTR) = nullptr;
LPWSTR(WINAPI* p_CharUpperW)(LPWSTR) = nullptr;
LONG(WINAPI* p_RtlGetVersion)(OSVERSIONINFOW*) = nullptr;
const char*(__cdecl* p_wine_get_version)() = nullptr;
LONG(WINAPI* p_NtQueryInformationFile)(HANDLE, void*, void*, ULONG, int) = nullptr;
LONG(WINAPI* p_NtSetInformationFile)(HANDLE, void*, void*, ULONG, int) = nullptr;
LONG(WINAPI* p_NtQueryVolumeInformationFile)(HANDLE, void*, void*, ULONG, int) = nullptr;
ULONG(WINAPI* p_RtlNtStatusToDosError)(LONG) = nullptr;

HMODULE LoadSystemLibrary(const char* name) {
  if (name == nullptr) return nullptr;
  // The system folder and the name, in at most this many bytes with the
  // terminator.
  constexpr size_t kPathBytes = 1024;
  char path[kPathBytes];
  UINT folder = GetSystemDirectoryA(path, sizeof path);
  // 0: unknown; sizeof path or more: the size it would need.
  if (folder == 0 || folder >= sizeof path) return nullptr;
  size_t used = folder;
  if (path[used - 1] != '\\') path[used++] = '\\';
  size_t nameLength = strlen(name);
  if (nameLength >= sizeof path - used) return nullptr;   // no room for the terminator
  memcpy(path + used, name, nameLength + 1);
  return LoadLibraryExA(path, nullptr, 0);
}

bool BindTable(HMODULE module, const BindingEntry* table) {
  bool complete = true;
  for (const BindingEntry* entry = table; entry != nullptr && entry->name != nullptr; ++entry) {
    FARPROC proc = module != nullptr ? GetProcAddress(module, entry->name) : nullptr;
    // The variables have their own function pointer types: copy the bytes
    // rather than write through a pointer of another type.
    if (entry->target != nullptr) memcpy(entry->target, &proc, sizeof proc);
    if (proc == nullptr && entry->optional == 0) complete = false;
  }
  return complete;
}

namespace {

HMODULE g_ntdll = nullptr;

// Binds the optional functions before the program's own work starts, and
// gives back the system library it loaded when the process ends.
struct StartupBindings {
  StartupBindings() {
    const BindingEntry kernel[] = {
        {"TryEnterCriticalSection", BindingSlot(&p_TryEnterCriticalSection), 1},
        {nullptr, nullptr, 0},
    };
    BindTable(GetModuleHandleA("kernel32.dll"), kernel);

    // user32 is reached only when the program already has it loaded.
    const BindingEntry user[] = {
        {"IsCharLowerW", BindingSlot(&p_IsCharLowerW), 1},
        {"IsCharUpperW", BindingSlot(&p_IsCharUpperW), 1},
        {"IsCharAlphaW", BindingSlot(&p_IsCharAlphaW), 1},
        {"CharLowerW", BindingSlot(&p_CharLowerW), 1},
        {"CharUpperW", BindingSlot(&p_CharUpperW), 1},
        {nullptr, nullptr, 0},
    };
    BindTable(GetModuleHandleA("user32.dll"), user);

    g_ntdll = LoadSystemLibrary("ntdll.dll");
    const BindingEntry ntdll[] = {
        {"RtlGetVersion", BindingSlot(&p_RtlGetVersion), 1},
        {"wine_get_version", BindingSlot(&p_wine_get_version), 1},
        {"NtQueryInformationFile", BindingSlot(&p_NtQueryInformationFile), 1},
        {"NtSetInformationFile", BindingSlot(&p_NtSetInformationFile), 1},
        {"NtQueryVolumeInformationFile", BindingSlot(&p_NtQueryVolumeInformationFile), 1},
        {"RtlNtStatusToDosError", BindingSlot(&p_RtlNtStatusToDosError), 1},
        {nullptr, nullptr, 0},
    };
    BindTable(g_ntdll, ntdll);
  }

  ~StartupBindings() {
    if (g_ntdll == nullptr) return;
    // Nothing may call into the library once it is given back.
    p_RtlGetVersion = nullptr;
    p_wine_get_version = nullptr;
    p_NtQueryInformationFile = nullptr;
    p_NtSetInformationFile = nullptr;
    p_NtQueryVolumeInformationFile = nullptr;
    p_RtlNtStatusToDosError = nullptr;
    FreeLibrary(g_ntdll);
    g_ntdll = nullptr;
  }
};

// Early among the static objects, so that the constructors of other static
// objects already map case through user32.
StartupBindings g_startupBindings __attribute__((init_priority(200)));

}  // namespace
