// Environment, special folders and facts about the operating system.
#pragma once
#include <stdint.h>

#include "sg_string.h"
#include "sg_win.h"

// Expands %NAME% references in place with ExpandEnvironmentStringsW.
// References to variables that are not set stay as written. False, with the
// text unchanged, when the system reports failure.
bool ExpandEnvironment(String& text);

// The Windows folder (GetWindowsDirectoryA / W); empty when the call fails.
// The narrow form is in the ANSI code page.
String WindowsFolderA();
String WindowsFolderW();

// The temporary folder, found once per process: the system's temporary path
// when it names an existing folder, else the Windows folder's "temp"
// subfolder when that exists, else "c:\temp", created (with any missing
// parents) when needed. Never ends with a backslash. Returns a copy.
String TempFolder();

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
