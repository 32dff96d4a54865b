// File tests.
#include "sg_filetests.h"

#include "sg_handle.h"
#include "sg_paths.h"
#include "sg_walker.h"
#include "sg_win.h"

String CurrentFolder() {
  String folder;
  // Size-then-fill: the answer counts the terminator only when the buffer
  // was too small. The folder may change between calls, so ask again while
  // it keeps growing.
  DWORD size = 99;
  for (int attempt = 0; attempt < 8; ++attempt) {
    wchar_t* buffer =
        reinterpret_cast<wchar_t*>(folder.SetLength(static_cast<int>(size * sizeof(wchar_t))));
    DWORD n = GetCurrentDirectoryW(size, buffer);
    if (n == 0) break;
    if (n < size) {
      folder.SetLength(static_cast<int>(n * sizeof(wchar_t)));
      return folder;
    }
    size = n;
  }
  folder.Clear();
  return folder;
}

String ProgramFolder() {
  const DWORD kChars = 1024;
  wchar_t buffer[kChars + 1];
  DWORD n = GetModuleFileNameW(nullptr, buffer, kChars);
  // A full buffer means the path was cut short.
  if (n == 0 || n >= kChars) return String();
  buffer[n] = 0;
  return FolderPart(buffer);
}

bool FolderExists(const wchar_t* path) {
  if (IsBlank(path)) return false;
  String remembered = CurrentFolder();
  if (SetCurrentDirectoryW(path)) {
    if (!IsBlank(remembered)) SetCurrentDirectoryW(remembered.TextW());
    return true;
  }
  // A folder that exists but may not be entered still exists: access is
  // denied, or another handle on it shares nothing.
  DWORD error = GetLastError();
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

bool FileExists(const wchar_t* path) {
  if (!path || !*path) return false;
  FileInfoW record;
  return LookUpFile(path, record) && !record.IsFolder();
}

bool DriveExists(wchar_t letter) {
  if (!IsAsciiLetterW(letter)) return false;
  char root[4] = {static_cast<char>(letter), ':', '\\', 0};
  return GetDriveTypeA(root) != DRIVE_NO_ROOT_DIR;
}

bool IsReadOnly(const wchar_t* path) {
  if (!path || !*path) return false;
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

String ShortPath(const wchar_t* path) {
  String result;
  if (!path || !*path) return result;
  int length = static_cast<int>(wcslen(path));
  DWORD size = static_cast<DWORD>(length * 2 < 260 ? 260 : length * 2);
  for (int attempt = 0; attempt < 4; ++attempt) {
    wchar_t* buffer =
        reinterpret_cast<wchar_t*>(result.SetLength(static_cast<int>(size * sizeof(wchar_t))));
    DWORD n = GetShortPathNameW(path, buffer, size);
    if (n == 0) break;
    if (n < size) {
      result.SetLength(static_cast<int>(n * sizeof(wchar_t)));
      return result;
    }
    // Too small: n is the size needed, terminator included.
    size = n;
  }
  result.AssignW(path);
  return result;
}
