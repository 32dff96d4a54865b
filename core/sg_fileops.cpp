// Changing and comparing files by path: same file, delete, move into a folder.
#include "sg_fileops.h"

#include "sg_fileobject.h"
#include "sg_filetests.h"
#include "sg_paths.h"
#include "sg_win.h"

namespace {

// Opens a path to read an existing file with read and write sharing; false
// when it does not give a usable handle.
bool OpenForIdentity(FileObject& file, const String& path) {
  const uint32_t options = FileObject::WideName | FileObject::ShareRead | FileObject::NoWrite |
                           FileObject::OpenExisting;
  FileError code = file.Open(path.TextW(), options, FILE_ATTRIBUTE_NORMAL);
  if (code != FileError::Success && code != FileError::AlreadyOpen) return false;
  if (!file.IsOpen()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

}  // namespace

bool SameFile(const String& first, const String& second) {
  if (first.IsEmpty() && second.IsEmpty()) return true;
  if (first.Equals(second)) return true;
  FileObject a, b;
  if (!OpenForIdentity(a, first) || !OpenForIdentity(b, second)) return false;
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!GetFileInformationByHandle(a.Handle(), &ia) || !GetFileInformationByHandle(b.Handle(), &ib))
    return false;
  if (ia.nFileIndexLow == 0 && ia.nFileIndexHigh == 0 && ib.nFileIndexLow == 0 &&
      ib.nFileIndexHigh == 0)
    return false;
  return ia.nFileIndexLow == ib.nFileIndexLow && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileSizeLow == ib.nFileSizeLow;
}

bool DeleteFileAt(const String& path) {
  if (path.IsEmpty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  DWORD attributes = GetFileAttributesW(path.TextW());
  bool cleared = false;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !IsBlank(path))
    cleared = SetFileAttributesW(path.TextW(), attributes & ~FILE_ATTRIBUTE_READONLY) != FALSE;
  if (DeleteFileW(path.TextW())) return true;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
  // The file stays: give it back the attribute it had.
  if (cleared) SetFileAttributesW(path.TextW(), attributes);
  SetLastError(error);
  return false;
}

bool MoveIntoFolder(const String& source, const String& folder) {
  if (IsBlank(source) || folder.IsEmpty() || IsBlank(folder)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!FileExists(source)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (folder.Equals(source)) return true;
  String destination = JoinPaths(folder, NamePart(source));
  // Moving a file onto its own name must never delete it first.
  if (!destination.EqualsNoCaseW(source.TextW(), source.CountW()) && !SameFile(destination, source)) {
    if (!DeleteFileAt(destination)) return false;
  }
  return MoveFileW(source.TextW(), destination.TextW()) != FALSE;
}

bool MoveIntoFolder(const String& source, const String& folder, uint32_t& error) {
  if (MoveIntoFolder(source, folder)) {
    error = 0;
    return true;
  }
  DWORD failed = GetLastError();
  error = failed;
  return false;
}
