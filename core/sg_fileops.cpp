// Changing and comparing files by path: same file, delete, move into a folder.
#include "sg_fileops.h"

#include "sg_fileid.h"
#include "sg_fileobject.h"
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

namespace {

bool Exists(const String& path) { return GetFileAttributesW(path.TextW()) != INVALID_FILE_ATTRIBUTES; }

// Renames source onto destination in one step, replacing a file of that
// name: the old file is never gone before the new one is in its place. A
// read-only attribute of the old file, which would refuse the replace, is
// cleared first and put back when the replace fails.
bool ReplaceByRename(const String& source, const String& destination) {
  DWORD attributes = GetFileAttributesW(destination.TextW());
  bool cleared = false;
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (attributes & FILE_ATTRIBUTE_READONLY))
    cleared = SetFileAttributesW(destination.TextW(), attributes & ~FILE_ATTRIBUTE_READONLY) != FALSE;
  if (MoveFileExW(source.TextW(), destination.TextW(), MOVEFILE_REPLACE_EXISTING)) return true;
  DWORD error = GetLastError();
  if (cleared) SetFileAttributesW(destination.TextW(), attributes);
  SetLastError(error);
  return false;
}

// A name beside destination that nothing uses yet, for a file of this move
// on its way in or out: "<destination>.~<process>-<n>".
String FreeNameBeside(const String& destination, int& n) {
  String name;
  for (;; ++n) {
    name.FormatW(L"%s.~%lu-%d", destination.TextW(), static_cast<unsigned long>(GetCurrentProcessId()), n);
    if (!Exists(name)) return name;
  }
}

// The move to another volume, which a rename cannot do. The copy goes to a
// new name in the target folder first, so that a copy that fails (a full
// disk, say) leaves nothing of its own behind; an old file of the
// destination's name steps aside until the source is gone, so that it can be
// put back when the source cannot be removed. Only what this move created is
// ever removed.
bool MoveAcrossVolumes(const String& source, const String& destination) {
  int n = 0;
  String incoming;
  for (;;) {
    incoming = FreeNameBeside(destination, n);
    if (CopyFileW(source.TextW(), incoming.TextW(), TRUE)) break;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      ++n;   // taken meanwhile by someone else: not ours to touch
      continue;
    }
    DeleteFileAt(incoming);   // the name was free: whatever is there is this copy's
    SetLastError(error);
    return false;
  }
  String aside;
  bool movedAside = false;
  if (Exists(destination)) {
    ++n;
    aside = FreeNameBeside(destination, n);
    if (!MoveFileExW(destination.TextW(), aside.TextW(), 0)) {
      DWORD error = GetLastError();
      DeleteFileAt(incoming);
      SetLastError(error);
      return false;
    }
    movedAside = true;
  }
  DWORD error = 0;
  if (!MoveFileExW(incoming.TextW(), destination.TextW(), 0)) {
    DWORD failed = GetLastError();
    error = failed;
    DeleteFileAt(incoming);
  } else if (!DeleteFileAt(source)) {
    DWORD failed = GetLastError();
    error = failed;
    DeleteFileAt(destination);   // the copy: the source stays the one file
  }
  if (error != 0) {
    if (movedAside) MoveFileExW(aside.TextW(), destination.TextW(), 0);
    SetLastError(error);
    return false;
  }
  if (movedAside) DeleteFileAt(aside);
  return true;
}

}  // namespace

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
  // Moving a file onto its own name must never remove it: the rename alone
  // decides.
  if (destination.EqualsNoCaseW(source.TextW(), source.CountW()) || SameFile(destination, source))
    return MoveFileW(source.TextW(), destination.TextW()) != FALSE;
  if (ReplaceByRename(source, destination)) return true;
  DWORD error = GetLastError();
  if (error != ERROR_NOT_SAME_DEVICE) {
    SetLastError(error);
    return false;
  }
  return MoveAcrossVolumes(source, destination);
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
