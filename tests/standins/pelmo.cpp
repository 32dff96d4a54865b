// Stand-in for the mailer: records how it was started and can be told,
// through its environment, what to do.
//
//   PELMO_LOG        file to which one line is appended per start: the whole
//                    command line (GetCommandLineW) in UTF-8, then CR LF
//   PELMO_WAIT_MS    milliseconds to wait before ending
//   PELMO_READY      file created (empty) once the command line is logged
//   PELMO_EXIT       exit code to end with
//   PELMO_REMOVE     path of a file to delete before ending
//
// Without PELMO_LOG it writes nothing anywhere.
#include <stdlib.h>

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

int wmain() {
  std::wstring log = Env(L"PELMO_LOG");
  if (!log.empty()) AppendUtf8Line(log, GetCommandLineW());
  std::wstring ready = Env(L"PELMO_READY");
  if (!ready.empty()) {
    HANDLE h = CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  std::wstring remove = Env(L"PELMO_REMOVE");
  if (!remove.empty()) DeleteFileW(remove.c_str());
  std::wstring wait = Env(L"PELMO_WAIT_MS");
  if (!wait.empty()) Sleep((DWORD)_wtoi(wait.c_str()));
  std::wstring code = Env(L"PELMO_EXIT");
  return code.empty() ? 0 : _wtoi(code.c_str());
}
