// Facts about the operating system. Its record holds the platform's own
// version record, so this header brings <windows.h> (through sg_win.h) and
// is not part of sg_core.h.
#pragma once
#include <stdint.h>

#include "sg_win.h"

// Facts about the system, gathered on the first call and then kept. All
// zero until filled; a record of zeros apart from the version record's size
// means no version could be had.
struct OsFacts {
  OSVERSIONINFOEXW version;      // dwOSVersionInfoSize is 284
  uint32_t productType;          // GetProductInfo, versions 6 and later
  // From GetNativeSystemInfo, versions 5 and later. The addresses and the
  // processor mask are pointer-sized on the platform, so they are kept at
  // their full width here.
  uint32_t pageSize;
  uintptr_t lowestApplicationAddress;
  uintptr_t highestApplicationAddress;
  uintptr_t activeProcessorMask;
  uint32_t processorCount;
  uint8_t is64Bit;               // processor architecture AMD64 (9) or IA64 (6)
  const char* wineVersion;       // null when not running under Wine
};

// The record, asked of the system only on the first call (not locked).
const OsFacts& GetOsFacts();
