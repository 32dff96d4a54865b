// Facts about the operating system, gathered once.
#include "sg_osfacts.h"

#include <string.h>

#include "sg_latebind.h"

namespace {

// Fills one process-wide record on the first call and returns a reference to it from then on. The
// version is gathered first, because its major number decides which of the two kernel32 queries is
// used. Both are looked up at run time, and one that is missing or skipped leaves its fields at
// zero.
static_assert(sizeof(OSVERSIONINFOEXW) == 284, "version record size");

OsFacts g_osFacts;
bool g_osFactsAsked = false;

}  // namespace

const OsFacts& GetOsFacts() {
  if (g_osFactsAsked) return g_osFacts;
  // Set before the work, so a failed gathering is final too: later calls get the same record
  // without asking the system again.
  g_osFactsAsked = true;

  memset(&g_osFacts, 0, sizeof(g_osFacts));
  OSVERSIONINFOEXW& v = g_osFacts.version;
  // Both version calls read this size to tell the extended record from the short one, so it is set
  // after the clearing and before them.
  v.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  g_osFacts.wineVersion = p_wine_get_version ? p_wine_get_version() : nullptr;

  bool haveVersion = false;
  // Tried first because GetVersionExW can report an older version to a program whose manifest does
  // not name the running one. Zero means success.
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
