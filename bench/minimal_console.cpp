// The reference for Spindrel's start-up: a console program that imports the
// same system DLLs as Spindrel (kernel32, user32, advapi32, shell32,
// shlwapi) and prints the text of "Spindrel /?" (built in from the file
// that bench/run.sh captures) with one plain write.
#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

#include "usage_text.h"   // const char kUsageText[] = "...";

// One function of each DLL, so that each stays imported and is loaded at
// start-up as Spindrel's are.
void* volatile g_imports[] = {reinterpret_cast<void*>(&CharLowerW),
                              reinterpret_cast<void*>(&RegCloseKey),
                              reinterpret_cast<void*>(&SHGetSpecialFolderPathW),
                              reinterpret_cast<void*>(&PathCanonicalizeW)};

int wmain() {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kUsageText, sizeof kUsageText - 1, &written, nullptr);
  return g_imports[0] ? 0 : 1;
}
