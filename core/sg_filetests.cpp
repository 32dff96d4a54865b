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
    wchar_t* buffer = folder.SetCountW(static_cast<int>(size));
    DWORD n = GetCurrentDirectoryW(size, buffer);
    if (n == 0) break;
    if (n < size) {
      folder.SetCountW(static_cast<int>(n));
      return folder;
    }
    size = n;
  }
  folder.Clear();
  return folder;
}

String ProgramFolder() {
  // Size-then-fill: a full buffer means the path was cut short (the count
  // then includes no terminator), so ask again with twice the room. The
  // system's paths end well below the last size tried.
  constexpr DWORD kFirstChars = 1024;
  constexpr DWORD kLastChars = 65536;
  String path;
  for (DWORD size = kFirstChars; size <= kLastChars; size *= 2) {
    wchar_t* buffer = path.SetCountW(static_cast<int>(size));
    DWORD n = GetModuleFileNameW(nullptr, buffer, size);
    if (n == 0) break;
    if (n < size) {
      path.SetCountW(static_cast<int>(n));
      return FolderPart(path.TextW());
    }
  }
  return String();
}

bool FolderExists(const wchar_t* path) {
  if (IsBlank(path)) return false;
  String storage;
  path = PathForSystem(path, storage);
  // The entry's attributes answer without entering the folder, so the
  // process's current folder is never touched.
  DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    // A link or junction: the attributes are its own, and the folder it
    // leads to must exist as well. Opening it without access follows it.
    ScopedKernelHandle target(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (target) return true;
  }
  const DWORD error = GetLastError();
  // A folder that exists but may not be examined still exists: access is
  // denied, or another handle on it shares nothing. Its entry in the parent
  // folder's listing tells a folder from a file where it can be read.
  if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
  WIN32_FIND_DATAW entry;
  ScopedFindHandle found(FindFirstFileW(path, &entry));
  if (found) return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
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
  String storage;
  DWORD attributes = GetFileAttributesW(PathForSystem(path, storage));
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

String ShortPath(const wchar_t* path) {
  String result;
  if (!path || !*path) return result;
  String storage;
  const wchar_t* given = PathForSystem(path, storage);
  // Room for twice the path's length, and never less than MAX_PATH.
  const int64_t twice = static_cast<int64_t>(wcslen(path)) * 2;
  DWORD size = static_cast<DWORD>(twice < MAX_PATH ? MAX_PATH : twice);
  for (int attempt = 0; attempt < 4; ++attempt) {
    wchar_t* buffer = result.SetCountW(static_cast<int>(size));
    DWORD n = GetShortPathNameW(given, buffer, size);
    if (n == 0) break;
    if (n < size) {
      result.SetCountW(static_cast<int>(n));
      // The short form of a long path keeps the user's kind of path.
      RemoveExtendedPrefix(result, path);
      return result;
    }
    // Too small: n is the size needed, terminator included.
    size = n;
  }
  result.AssignW(path);
  return result;
}
