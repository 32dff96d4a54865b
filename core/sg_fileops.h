// Changing and comparing files by path: the same-file test, deleting a file
// and moving a file into a folder. Failures are a false result together with
// the thread's last error, which callers turn into text.
#pragma once
#include "sg_string.h"

// True when two paths denote the same file: both empty, equal character for
// character, or two paths with the same identity (FileIdOf: volume serial
// number and file index; file systems that report no file index never
// match).
bool SameFile(const String& first, const String& second);

// Deletes a file, clearing its read-only attribute first. A file that is not
// there counts as deleted. An empty path fails with ERROR_INVALID_PARAMETER.
// When the delete fails, a read-only attribute that was cleared is restored.
bool DeleteFileAt(const String& path);

// Clears the read-only attribute of a file (never a folder) that is about to
// be replaced or deleted, and puts it back when the object goes unless told
// that the file is gone: the one place where an operation that a read-only
// attribute would refuse is tried and undone.
class ReadOnlyCleared {
 public:
  explicit ReadOnlyCleared(const String& path);
  ~ReadOnlyCleared() { Restore(); }
  ReadOnlyCleared(const ReadOnlyCleared&) = delete;
  ReadOnlyCleared& operator=(const ReadOnlyCleared&) = delete;
  // The operation succeeded: the file with the attribute is gone.
  void Forget() { cleared_ = false; }
  // The operation failed: the attribute is put back now.
  void Restore();

 private:
  String path_;
  uint32_t attributes_ = 0;
  bool cleared_ = false;
};

// Moves a file into a folder under its own name, replacing a file of that
// name there (also a read-only one), through HeldFile::MoveInto: the old file
// is never removed before the new one is in its place, on one volume by a
// single rename, across volumes by a copy that takes the old file's name in
// one step before the source is deleted. Fails with ERROR_INVALID_PARAMETER
// for blank arguments and ERROR_FILE_NOT_FOUND when the source is not an
// existing file; a destination name taken by a folder fails with
// ERROR_ACCESS_DENIED. A destination that is the source itself (in any
// letter case, or by file identity) is never removed.
bool MoveIntoFolder(const String& source, const String& folder);
// The same, with the system's reason for a failure in error (0 on success),
// taken before anything else can change the last error.
bool MoveIntoFolder(const String& source, const String& folder, uint32_t& error);
