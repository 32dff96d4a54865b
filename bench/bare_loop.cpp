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
//   bare_loop copy <program> <folder> <count> <move folder>
//                                                 as direct, then the file copied into
//                                                 the move folder (another volume), the
//                                                 copy given the source's last-write
//                                                 time and flushed, and the source
//                                                 deleted
//
// The command line of each start is the one Spindrel composes for
// "<program> "proj" /attach"<folder>\f<n>.txt" ".
//
// Built with SAME_DLLS defined, it imports the system DLLs that Spindrel
// imports (user32, advapi32, shell32, shlwapi), so that they are loaded
// while it starts its programs, as Spindrel's are. Under Wine a process
// with user32 loaded (and with it gdi32 and the font libraries) starts
// each program more slowly: it has more memory for the system to copy.
//
// Exit code 0 when every file was done; otherwise the step that failed
// (3 start, 4 move, 5 copy) and a line on standard error naming the file
// and the system's error code, so that a loop that stopped early says why.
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

namespace {

bool StartAndWait(const std::wstring& program, const std::wstring& command) {
  std::vector<wchar_t> line(command.begin(), command.end());
  line.push_back(0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process))
    return false;
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  return true;
}

// Copies source to destination (replacing it), with the source's last-write
// time, flushes the copy to its volume, and deletes the source.
bool CopyFlushDelete(const std::wstring& source, const std::wstring& destination) {
  HANDLE in = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  HANDLE out = CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(in);
    return false;
  }
  static char buffer[64 * 1024];
  bool ok = true;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr)) ok = false;
    if (!ok || got == 0) break;
    if (!WriteFile(out, buffer, got, &put, nullptr) || put != got) ok = false;
  }
  FILETIME lastWrite;
  ok = ok && GetFileTime(in, nullptr, nullptr, &lastWrite) &&
       SetFileTime(out, nullptr, nullptr, &lastWrite) && FlushFileBuffers(out);
  const DWORD failed = ok ? 0 : GetLastError();
  CloseHandle(out);
  CloseHandle(in);
  SetLastError(failed);
  return ok && DeleteFileW(source.c_str());
}

int Failed(int code, const std::wstring& file) {
  const DWORD error = GetLastError();
  fwprintf(stderr, L"bare_loop: step %d failed for %ls: error %lu\n", code, file.c_str(), error);
  return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  const std::wstring mode = argv[1];
  const bool toFolder = mode == L"move" || mode == L"copy";
  if (!toFolder && mode != L"direct" && mode != L"cmd") return 2;
  if (toFolder && argc < 6) return 2;
  const std::wstring program = argv[2];
  const std::wstring folder = argv[3];
  const int count = _wtoi(argv[4]);
  const std::wstring moveFolder = toFolder ? argv[5] : L"";
  for (int i = 0; i < count; ++i) {
    const std::wstring name = L"f" + std::to_wstring(i) + L".txt";
    const std::wstring file = folder + L"\\" + name;
    const std::wstring command = program + L" \"proj\"  /attach\"" + file + L"\" ";
    if (mode == L"cmd") {
      fflush(nullptr);
      _wsystem((L"\"" + command + L"\"").c_str());
      continue;
    }
    if (!StartAndWait(program, command)) return Failed(3, file);
    const std::wstring destination = moveFolder + L"\\" + name;
    if (mode == L"move" &&
        !MoveFileExW(file.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING))
      return Failed(4, file);
    if (mode == L"copy" && !CopyFlushDelete(file, destination)) return Failed(5, file);
  }
  return 0;
}
