// Changing and comparing files by path: same file, delete, move into a folder.
#include "sg_fileops.h"

#include "sg_fileid.h"
#include "sg_fileobject.h"
#include "sg_handover.h"
#include "sg_filetests.h"
#include "sg_paths.h"
#include "sg_win.h"

bool SameFile(const String& first, const String& second) {
  if (first.IsEmpty() && second.IsEmpty()) return true;
  if (first.Equals(second)) return true;
  FileId a, b;
  if (!FileIdOf(first, a) || !FileIdOf(second, b)) return false;
  // An index of zero is one the file system does not keep: it proves nothing.
  if (a.index == 0 && b.index == 0) return false;
  return a == b;
}

ReadOnlyCleared::ReadOnlyCleared(const String& path) : path_(path) {
  DWORD attributes = GetFileAttributesW(path.TextW());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !(attributes & FILE_ATTRIBUTE_READONLY))
    return;
  attributes_ = attributes;
  cleared_ = SetFileAttributesW(path.TextW(), attributes & ~FILE_ATTRIBUTE_READONLY) != FALSE;
}

void ReadOnlyCleared::Restore() {
  if (!cleared_) return;
  // The caller's last error stays as the failed operation left it.
  DWORD error = GetLastError();
  SetFileAttributesW(path_.TextW(), attributes_);
  SetLastError(error);
  cleared_ = false;
}

bool DeleteFileAt(const String& path) {
  if (path.IsEmpty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  ReadOnlyCleared cleared(path);
  if (DeleteFileW(path.TextW())) {
    cleared.Forget();
    return true;
  }
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    cleared.Forget();
    return true;
  }
  cleared.Restore();
  SetLastError(error);
  return false;
}

bool MoveIntoFolder(const String& source, const String& folder, uint32_t& error) {
  if (IsBlank(source) || folder.IsEmpty() || IsBlank(folder)) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (!FileExists(source)) {
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  // A folder text equal to the source's own path moves nothing.
  if (folder.Equals(source)) {
    error = 0;
    return true;
  }
  HeldFile held;
  FileId placed;
  return held.Hold(source, error) && held.MoveInto(folder, placed, error);
}

bool MoveIntoFolder(const String& source, const String& folder) {
  uint32_t error = 0;
  if (MoveIntoFolder(source, folder, error)) return true;
  SetLastError(error);
  return false;
}
