// Stand-in for the mailer: records how it was started and can be told,
// through its environment, what to do.
//
//   PELMO_LOG        file to which one line is appended per start: the whole
//                    command line (GetCommandLineW) in UTF-8, then CR LF
//   PELMO_GO         file to wait for (at most 60 seconds) before ending: a
//                    test makes it once it has done what must happen while
//                    the mailer runs (a key pressed, say)
//   PELMO_WAIT_MS    milliseconds to wait before ending
//   PELMO_READY      file created (empty) once the command line is logged
//   PELMO_EXIT       exit code to end with, decimal or 0x-led hexadecimal
//                    (0xC0000135 ends it as the loader ends a program)
//   PELMO_REMOVE     path of a file (or an empty folder) to delete before ending
//   PELMO_RENAME     "from>to": renames a file or folder before ending (its
//                    own executable too, which the system allows while it runs)
//   PELMO_SWAP       "from>to": renames the file from over the file to, replacing
//                    it in one step, as a program that saves a new version does
//   PELMO_REPLACE    path of a file or an empty folder (its own executable
//                    too) to put a text file "replaced" in place of
//   PELMO_LOCK       path of a file to hold open without sharing for
//                    PELMO_LOCK_MS milliseconds (default 2000) after the mailer
//                    has ended, by a copy of itself left running
//   PELMO_LOCK_UNTIL file whose making ends the hold (at most 60 seconds),
//                    in place of PELMO_LOCK_MS: a test lets go of the file
//                    once it has seen what the hold must cause
//   PELMO_CRASH      when set, crashes instead of returning: writes through a
//                    null pointer, and the access violation that follows is
//                    handled by nobody, so the system ends it with that
//                    exception's status (0xC0000005), as it ends any
//                    program that crashes
//
// The actions run in the order listed, after the log line. Without PELMO_LOG
// it writes nothing anywhere.
#include <stdint.h>
#include <stdlib.h>
#include <wchar.h>

#include <string>

#include "sg_win.h"

static std::wstring Env(const wchar_t* name) {
  wchar_t buf[32768];
  DWORD n = GetEnvironmentVariableW(name, buf, 32768);
  return (n > 0 && n < 32768) ? std::wstring(buf, n) : std::wstring();
}

static void AppendUtf8Line(const std::wstring& path, const wchar_t* text) {
  int len = (int)wcslen(text);
  int n = WideCharToMultiByte(CP_UTF8, 0, text, len, nullptr, 0, nullptr, nullptr);
  std::string bytes(n, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, len, &bytes[0], n, nullptr, nullptr);
  bytes += "\r\n";
  // Several mailers may log at once: append with a shared, retried open.
  for (int attempt = 0; attempt < 200; ++attempt) {
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD put = 0;
      WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr);
      CloseHandle(h);
      return;
    }
    Sleep(10);
  }
}

// The last filter for an exception that nothing handled: the process ends
// with the exception's code as its exit status, as on a system where error
// reporting is off. Without it Wine would start its debugger.
static LONG WINAPI EndWithTheException(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }

// Read at run time, so that the compiler cannot turn the write into a trap
// of its own.
static volatile uintptr_t nowhere = 0;

static void Crash() {
  SetUnhandledExceptionFilter(EndWithTheException);
  *reinterpret_cast<volatile int*>(nowhere) = 1;
}

static void RemovePath(const std::wstring& path) {
  if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
}

// Waits for a test to make the file, at most 60 seconds.
static void WaitForPath(const std::wstring& path) {
  for (int i = 0; i < 1200 && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(50);
}

// Runs as the copy that holds a file: PELMO_HOLD names the file, PELMO_HELD
// the event to set once it is held.
static int Hold(const std::wstring& path) {
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, Env(L"PELMO_HELD").c_str());
  if (event) {
    SetEvent(event);
    CloseHandle(event);
  }
  if (held == INVALID_HANDLE_VALUE) return 1;
  std::wstring until = Env(L"PELMO_LOCK_UNTIL");
  std::wstring ms = Env(L"PELMO_LOCK_MS");
  if (!until.empty())
    WaitForPath(until);
  else
    Sleep(ms.empty() ? 2000 : (DWORD)_wtoi(ms.c_str()));
  CloseHandle(held);
  return 0;
}

// Leaves a copy of itself running that holds path; returns once it holds it.
static void Lock(const std::wstring& path) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  wchar_t name[64];
  swprintf(name, 64, L"pelmo-held-%lu", GetCurrentProcessId());
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name);
  SetEnvironmentVariableW(L"PELMO_HOLD", path.c_str());
  SetEnvironmentVariableW(L"PELMO_HELD", name);
  SetEnvironmentVariableW(L"PELMO_LOG", nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  // No standard handles: Wine would hand it the mailer's own, and a pipe
  // of the caller's would then stay open as long as the copy holds.
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION process = {};
  // Under Wine a start is lost now and then (ERROR_INTERNAL_ERROR: the new
  // process ended before it began); a lock that a test asked for must not
  // go missing by chance, so such a start is made again, up to five times.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    wchar_t line[] = L"pelmo-holder";
    started = CreateProcessW(self, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process);
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  if (started) {
    WaitForSingleObject(event, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(event);
}

int wmain() {
  std::wstring hold = Env(L"PELMO_HOLD");
  if (!hold.empty()) return Hold(hold);
  std::wstring log = Env(L"PELMO_LOG");
  if (!log.empty()) AppendUtf8Line(log, GetCommandLineW());
  std::wstring ready = Env(L"PELMO_READY");
  if (!ready.empty()) {
    HANDLE h = CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  std::wstring remove = Env(L"PELMO_REMOVE");
  if (!remove.empty()) RemovePath(remove);
  std::wstring rename = Env(L"PELMO_RENAME");
  size_t arrow = rename.find(L'>');
  if (arrow != std::wstring::npos)
    MoveFileW(rename.substr(0, arrow).c_str(), rename.substr(arrow + 1).c_str());
  std::wstring swap = Env(L"PELMO_SWAP");
  size_t swapArrow = swap.find(L'>');
  if (swapArrow != std::wstring::npos)
    MoveFileExW(swap.substr(0, swapArrow).c_str(), swap.substr(swapArrow + 1).c_str(),
                MOVEFILE_REPLACE_EXISTING);
  std::wstring replace = Env(L"PELMO_REPLACE");
  if (!replace.empty()) {
    RemovePath(replace);
    // A running program's own file may refuse the delete: it steps aside.
    if (GetFileAttributesW(replace.c_str()) != INVALID_FILE_ATTRIBUTES)
      MoveFileW(replace.c_str(), (replace + L".old").c_str());
    HANDLE h = CreateFileW(replace.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD put = 0;
      WriteFile(h, "replaced", 8, &put, nullptr);
      CloseHandle(h);
    }
  }
  std::wstring lock = Env(L"PELMO_LOCK");
  if (!lock.empty()) Lock(lock);
  std::wstring go = Env(L"PELMO_GO");
  if (!go.empty()) WaitForPath(go);
  std::wstring wait = Env(L"PELMO_WAIT_MS");
  if (!wait.empty()) Sleep((DWORD)_wtoi(wait.c_str()));
  if (!Env(L"PELMO_CRASH").empty()) Crash();
  std::wstring code = Env(L"PELMO_EXIT");
  if (code.empty()) return 0;
  // Through ExitProcess, so that a status such as 0xC0000135 arrives whole.
  ExitProcess(static_cast<UINT>(wcstoul(code.c_str(), nullptr, 0)));
}
