// The search for DLLs, narrowed to folders that the program trusts.
#include "sg_dllsearch.h"

#include "sg_latebind.h"
#include "sg_win.h"

// Looks up two kernel32 calls at run time and tries them in order until one succeeds; error is
// written even on success, so only the result tells the outcome.
bool KeepDllsOutOfCurrentFolder(uint32_t& error) {
  BOOL(WINAPI * setDefaultDllDirectories)(DWORD) = nullptr;
  BOOL(WINAPI * setDllDirectoryW)(LPCWSTR) = nullptr;
  const BindingEntry kernel[] = {
      {"SetDefaultDllDirectories", BindingSlot(&setDefaultDllDirectories), 1},
      {"SetDllDirectoryW", BindingSlot(&setDllDirectoryW), 1},
      {nullptr, nullptr, 0},
  };
  // kernel32 is loaded in every Windows process, so its handle needs no load and no release.
  BindTable(GetModuleHandleW(L"kernel32.dll"), kernel);
  error = ERROR_PROC_NOT_FOUND;
  if (setDefaultDllDirectories != nullptr) {
    if (setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) return true;
    error = GetLastError();
  }
  // Also reached when the first call exists but failed; a failure here then replaces that call's
  // code.
  if (setDllDirectoryW != nullptr) {
    if (setDllDirectoryW(L"")) return true;
    error = GetLastError();
  }
  return false;
}
