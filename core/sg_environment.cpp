// Environment and special folders.
#include "sg_environment.h"

#include <string.h>
#include <wchar.h>

#include "sg_filetests.h"
#include "sg_win.h"
#include "sg_paths.h"

namespace {

// Creates a folder together with any missing parents. True when the folder
// exists afterwards.
bool CreateFolderTree(const String& folder) {
  if (folder.IsEmpty()) return false;
  String storage;
  const wchar_t* given = PathForSystem(folder, storage);
  DWORD attributes = GetFileAttributesW(given);
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  String parent(folder);
  parent.RemoveTrailingBackslashW();
  String self(parent);
  if (ParentFolder(parent) && !parent.Equals(self) && !parent.IsEmpty()) {
    CreateFolderTree(parent);
  }
  if (CreateDirectoryW(given, nullptr)) return true;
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

}  // namespace

const wchar_t* ProcessCommandLineW() { return GetCommandLineW(); }

bool ReadEnvironmentValue(const wchar_t* name, String& value, uint32_t& error) {
  // Asked for its size first; asked again when it grew meanwhile.
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  for (int attempt = 0; attempt < 2 && size > 0; ++attempt) {
    String read;
    wchar_t* buffer = read.SetCountW(static_cast<int>(size));
    SetLastError(0);
    DWORD n = GetEnvironmentVariableW(name, buffer, size);
    if (n == 0 && GetLastError() == 0) {
      value.AssignW(L"");
      return true;
    }
    if (n > 0 && n < size) {
      value.AssignW(buffer, static_cast<int>(n));
      return true;
    }
    size = n;
  }
  error = GetLastError();
  if (error == 0) error = ERROR_ENVVAR_NOT_FOUND;
  return false;
}

bool ExpandEnvironment(String& text) {
  const DWORD kBufferChars = 32000;
  String expanded;
  wchar_t* buffer = expanded.SetCountW(static_cast<int>(kBufferChars));
  buffer[0] = 0;
  DWORD n = ExpandEnvironmentStringsW(text.TextW(), buffer, kBufferChars - 1);
  if (n == 0) return false;
  if (n > kBufferChars - 1) {
    // The expansion did not fit, and the buffer's content is not defined:
    // ask again with the size the system reported (terminator included).
    // The system cannot expand texts beyond its own limit (32K characters);
    // it then cuts the text short, which must not pass for success.
    DWORD size = n;
    buffer = expanded.SetCountW(static_cast<int>(size + 1));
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

namespace {

void AssignChars(String& text, const char* chars, int count) { text.Assign(chars, count); }
void AssignChars(String& text, const wchar_t* chars, int count) { text.AssignW(chars, count); }

// GetWindowsDirectoryA or W through a buffer of MAX_PATH characters.
template <typename Char>
String WindowsFolderBy(UINT(WINAPI* get)(Char*, UINT)) {
  Char buffer[MAX_PATH + 1];
  UINT n = get(buffer, MAX_PATH);
  String folder;
  if (n > 0 && n < MAX_PATH) AssignChars(folder, buffer, static_cast<int>(n));
  return folder;
}

}  // namespace

String WindowsFolderA() { return WindowsFolderBy(GetWindowsDirectoryA); }

String WindowsFolderW() { return WindowsFolderBy(GetWindowsDirectoryW); }

String TempFolder() {
  // Initialised once, thread-safely, on first use; destroyed at exit.
  static const String cached = FindTempFolder();
  return cached;
}
