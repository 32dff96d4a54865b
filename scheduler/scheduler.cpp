// scheduler: run at logon. When the mailer's schedule file lists at least one
// scheduled item, start the mailer (pelmo.exe, beside this program) in its
// scheduler mode and end at once, without waiting for it.
//
// It reads no command line, prints nothing and always ends with exit code 0:
// a missing Documents folder, a missing or unreadable schedule file, a count
// that is not positive, a path that does not fit or a failed start all end
// the run quietly. A Documents folder that is not an absolute path counts as
// missing: read from the current folder, it would let whoever can write
// there start the mailer. No DLL is loaded from the current folder either.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <string.h>
#include <wchar.h>

#include <memory>

#include "schedule_text.h"

namespace {

// Every wide buffer holds 512 characters; the bounded appends below let the
// text and its NUL use at most 511 of them.
const size_t kPathChars = 512;
const size_t kAppendLimit = 511;
const DWORD kTextBytes = 512;

const wchar_t kScheduleTail[] = L"\\Korvane\\10006\\schedule.xml";
const wchar_t kMailerTail[] = L"\\pelmo.exe\" /sch /m";

// Owns an open file handle and closes it when it goes out of scope.
struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using ScopedFile = std::unique_ptr<void, HandleCloser>;

// The number of scheduled items that the schedule file names, or 0 when it
// cannot be read or names none. Only the first 511 bytes are looked at.
int ReadScheduledCount() {
  wchar_t path[kPathChars];
  path[0] = L'\0';
  // CSIDL_PERSONAL: the user's Documents folder, not created when missing.
  if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_PERSONAL, FALSE)) return 0;
  // The value comes expanded; "Docs" or ".\Docs" would be found from the
  // current folder.
  if (!scheduler::IsAbsoluteFolder(path)) return 0;
  if (!scheduler::AppendBounded(path, kAppendLimit, kScheduleTail)) return 0;

  // The mailer may have the file open for writing at the same time.
  HANDLE opened = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return 0;
  ScopedFile file(opened);

  char text[kTextBytes];
  DWORD got = 0;
  if (!ReadFile(file.get(), text, kTextBytes, &got, nullptr)) return 0;
  if (got > kTextBytes - 1) got = kTextBytes - 1;
  text[got] = '\0';

  return scheduler::CountFromScheduleText(text);
}

// Starts "<this program's folder>\pelmo.exe" /sch /m and does not wait.
void StartMailer() {
  wchar_t command[kPathChars];
  command[0] = L'"';
  // Room after the quote: 511 characters including the NUL.
  DWORD n = GetModuleFileNameW(nullptr, command + 1, kAppendLimit);
  // A cut-off path would name some other folder higher up; start nothing.
  if (n == 0 || n >= kAppendLimit) return;
  command[kPathChars - 1] = L'\0';
  // Removes the program's own name. In a drive's root the folder keeps its
  // backslash, so the mailer's path then holds two; Windows reads that as one.
  PathRemoveFileSpecW(command + 1);
  if (!scheduler::AppendBounded(command, kAppendLimit, kMailerTail)) return;

  STARTUPINFOW startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  memset(&process, 0, sizeof process);
  // The mailer lives on after this program ends; its handles go with the
  // process clean-up at exit.
  CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                 nullptr, &startup, &process);
}

// Keeps the current folder out of the search for DLLs that the shell's
// calls load: only the program's own folder, the system folder and folders
// added on purpose are searched. SetDefaultDllDirectories is missing on
// Windows 7 without its 2011 update; SetDllDirectoryW(L"") then takes the
// current folder out of the search order. Both are looked up by name, so
// that the program still starts on a system that lacks them.
void KeepDllsOutOfTheCurrentFolder() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryWFn = BOOL(WINAPI*)(const wchar_t*);
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) return;
  auto setDirectory = reinterpret_cast<SetDllDirectoryWFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryW")));
  if (setDirectory != nullptr) setDirectory(L"");
}

}  // namespace

int wmain() {
  KeepDllsOutOfTheCurrentFolder();
  if (ReadScheduledCount() > 0) StartMailer();
  return 0;
}
