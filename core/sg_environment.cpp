// Environment, special folders and facts about the operating system.
#include "sg_environment.h"

#include <string.h>
#include <wchar.h>

#include "sg_filetests.h"
#include "sg_latebind.h"
#include "sg_paths.h"

namespace {

// Creates a folder together with any missing parents. True when the folder
// exists afterwards.
bool CreateFolderTree(const String& folder) {
  if (folder.IsEmpty()) return false;
  DWORD attributes = GetFileAttributesW(folder.TextW());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  String parent(folder);
  parent.RemoveTrailingBackslashW();
  String self(parent);
  if (ParentFolder(parent) && !parent.Equals(self) && !parent.IsEmpty()) {
    CreateFolderTree(parent);
  }
  if (CreateDirectoryW(folder.TextW(), nullptr)) return true;
  return GetLastError() == ERROR_ALREADY_EXISTS;
}

String FindTempFolder() {
  String folder;
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH, buffer);
  if (n > 0 && n < MAX_PATH) folder.AssignW(buffer, static_cast<int>(n));
  if (!FolderExists(folder)) {
    String windows = WindowsFolderW();
    folder = JoinPaths(windows.TextW(), L"temp");
    if (!FolderExists(folder)) {
      folder.AssignW(L"c:\\temp");
      CreateFolderTree(folder);
    }
  }
  folder.RemoveTrailingBackslashW();
  return folder;
}

static_assert(sizeof(OSVERSIONINFOEXW) == 284, "version record size");

OsFacts g_osFacts;
bool g_osFactsAsked = false;

}  // namespace

bool ExpandEnvironment(String& text) {
  const DWORD kBufferChars = 32000;
  String expanded;
  wchar_t* buffer = reinterpret_cast<wchar_t*>(
      expanded.SetLength(static_cast<int>(kBufferChars * sizeof(wchar_t))));
  buffer[0] = 0;
  DWORD n = ExpandEnvironmentStringsW(text.TextW(), buffer, kBufferChars - 1);
  if (n == 0) return false;
  if (n > kBufferChars - 1) {
    // The expansion did not fit, and the buffer's content is not defined:
    // ask again with the size the system reported (terminator included).
    // The system cannot expand texts beyond its own limit (32K characters);
    // it then cuts the text short, which must not pass for success.
    DWORD size = n;
    buffer = reinterpret_cast<wchar_t*>(
        expanded.SetLength(static_cast<int>((size + 1) * sizeof(wchar_t))));
    buffer[0] = 0;
    n = ExpandEnvironmentStringsW(text.TextW(), buffer, size);
    buffer[size] = 0;
    if (n == 0 || n > size || wcslen(buffer) + 1 != n) return false;
  } else {
    buffer[kBufferChars - 1] = 0;
  }
  String result;
  result.AssignW(buffer);
  text.Take(result);
  return true;
}

String WindowsFolderA() {
  char buffer[MAX_PATH + 1];
  UINT n = GetWindowsDirectoryA(buffer, MAX_PATH);
  String folder;
  if (n > 0 && n < MAX_PATH) folder.Assign(buffer, static_cast<int>(n));
  return folder;
}

String WindowsFolderW() {
  wchar_t buffer[MAX_PATH + 1];
  UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
  String folder;
  if (n > 0 && n < MAX_PATH) folder.AssignW(buffer, static_cast<int>(n));
  return folder;
}

String TempFolder() {
  // Initialised once, thread-safely, on first use; destroyed at exit.
  static const String cached = FindTempFolder();
  return cached;
}

const OsFacts& GetOsFacts() {
  if (g_osFactsAsked) return g_osFacts;
  g_osFactsAsked = true;

  memset(&g_osFacts, 0, sizeof(g_osFacts));
  OSVERSIONINFOEXW& v = g_osFacts.version;
  v.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  g_osFacts.wineVersion = p_wine_get_version ? p_wine_get_version() : nullptr;

  bool haveVersion = false;
  if (p_RtlGetVersion) {
    haveVersion = p_RtlGetVersion(reinterpret_cast<OSVERSIONINFOW*>(&v)) == 0;
  }
  if (!haveVersion) {
    haveVersion = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v)) != FALSE;
  }
  if (!haveVersion) return g_osFacts;

  using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
  using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
  GetProductInfoFn getProductInfo = nullptr;
  GetNativeSystemInfoFn getNativeSystemInfo = nullptr;
  const BindingEntry kernel[] = {
      {"GetProductInfo", BindingSlot(&getProductInfo), 1},
      {"GetNativeSystemInfo", BindingSlot(&getNativeSystemInfo), 1},
      {nullptr, nullptr, 0},
  };
  BindTable(GetModuleHandleW(L"kernel32.dll"), kernel);
  if (v.dwMajorVersion >= 6 && getProductInfo) {
    DWORD type = 0;
    getProductInfo(v.dwMajorVersion, v.dwMinorVersion, v.wServicePackMajor, v.wServicePackMinor, &type);
    g_osFacts.productType = type;
  }
  if (v.dwMajorVersion >= 5 && getNativeSystemInfo) {
    SYSTEM_INFO info;
    memset(&info, 0, sizeof(info));
    getNativeSystemInfo(&info);
    g_osFacts.pageSize = info.dwPageSize;
    g_osFacts.lowestApplicationAddress = reinterpret_cast<uintptr_t>(info.lpMinimumApplicationAddress);
    g_osFacts.highestApplicationAddress = reinterpret_cast<uintptr_t>(info.lpMaximumApplicationAddress);
    g_osFacts.activeProcessorMask = static_cast<uintptr_t>(info.dwActiveProcessorMask);
    g_osFacts.processorCount = info.dwNumberOfProcessors;
    g_osFacts.is64Bit = (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64)
                            ? 1
                            : 0;
  }
  return g_osFacts;
}
