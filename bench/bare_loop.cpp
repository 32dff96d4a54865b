// The reference for Spindrel's per-file loop: starts a program once per
// file and waits for it, with nothing else around it.
//
//   bare_loop direct <program> <folder> <count>   CreateProcessW with the program as
//                                                 the application name
//   bare_loop cmd <program> <folder> <count>      the same command line through the
//                                                 command interpreter (_wsystem: cmd /c)
//   bare_loop move <program> <folder> <count> <move folder>
//                                                 as direct, then MoveFileExW of the
//                                                 file into the move folder (replacing)
//
// The command line of each start is the one Spindrel composes for
// "<program> "proj" /attach"<folder>\f<n>.txt" ".
//
// Built with SAME_DLLS defined, it imports the system DLLs that Spindrel
// imports (user32, advapi32, shell32, shlwapi), so that they are loaded
// while it starts its programs, as Spindrel's are. Under Wine a process
// with user32 loaded (and with it gdi32 and the font libraries) starts
// each program more slowly: it has more memory for the system to copy.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>
#ifdef SAME_DLLS
#include <shlobj.h>
#include <shlwapi.h>

// One function of each DLL, so that each stays imported and is loaded at
// start-up as Spindrel's are.
void* volatile g_imports[] = {reinterpret_cast<void*>(&CharLowerW),
                              reinterpret_cast<void*>(&RegCloseKey),
                              reinterpret_cast<void*>(&SHGetSpecialFolderPathW),
                              reinterpret_cast<void*>(&PathCanonicalizeW)};
#endif

#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  const bool direct = wcscmp(argv[1], L"direct") == 0;
  const bool move = wcscmp(argv[1], L"move") == 0;
  if (move && argc < 6) return 2;
  const std::wstring program = argv[2];
  const std::wstring folder = argv[3];
  const int count = _wtoi(argv[4]);
  const std::wstring moveFolder = move ? argv[5] : L"";
  for (int i = 0; i < count; ++i) {
    const std::wstring name = L"f" + std::to_wstring(i) + L".txt";
    const std::wstring file = folder + L"\\" + name;
    std::wstring command = program + L" \"proj\"  /attach\"" + file + L"\" ";
    if (direct || move) {
      std::vector<wchar_t> line(command.begin(), command.end());
      line.push_back(0);
      STARTUPINFOW startup = {};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process = {};
      if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &startup, &process))
        return 3;
      CloseHandle(process.hThread);
      WaitForSingleObject(process.hProcess, INFINITE);
      CloseHandle(process.hProcess);
      if (move && !MoveFileExW(file.c_str(), (moveFolder + L"\\" + name).c_str(),
                               MOVEFILE_REPLACE_EXISTING))
        return 4;
    } else {
      fflush(nullptr);
      _wsystem((L"\"" + command + L"\"").c_str());
    }
  }
  return 0;
}
