// Changing and comparing files: the same-file test, deleting a file by path,
// and the operations on an open file that act on that file whatever its name
// leads to meanwhile (rename, delete mark, times and attributes). Failures are
// a false result together with the thread's last error, which callers turn
// into text.
#pragma once
#include <stdint.h>

#include "sg_fileid.h"
#include "sg_string.h"

// True when two paths denote the same file: both empty, equal character for
// character, or two paths with the same identity (FileIdOf; file systems
// that report no file index never match).
bool SameFile(const String& first, const String& second);

// Deletes a file, clearing its read-only attribute first. A file that is not
// there counts as deleted. An empty path fails with ERROR_INVALID_PARAMETER.
// When the delete fails, a read-only attribute that was cleared is restored.
bool DeleteFileAt(const String& path);

// Clears the read-only attribute of a file (never a folder, never a link:
// the attribute would be cleared on what the link leads to) that is about to
// be replaced or deleted, and puts it back when the object goes unless told
// that the file is gone: the one place where an operation that a read-only
// attribute would refuse is tried and undone. Both act through a handle on
// the file itself, and the attribute is put back only on that same file.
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
  FileId id_;
  uint32_t attributes_ = 0;
  bool cleared_ = false;
};

// Operations through an open handle (void*: a HANDLE). They act on the file
// the handle was opened on, so that a name swapped in the meantime cannot
// redirect them. False with the system's reason in error.

// Renames the file of the handle (opened with DELETE access) to
// destination, replacing a file there when replace is set.
bool RenameOpenFile(void* handle, const String& destination, bool replace, uint32_t& error);
// Renames the file of the handle (DELETE access) to name in the folder of
// folderHandle (an open folder), so that whatever the folder's path leads
// to meanwhile, the file lands in that very folder; where the system lacks
// the question, by the path folderPath\name instead.
bool RenameOpenFileInto(void* handle, void* folderHandle, const String& folderPath,
                        const String& name, bool replace, uint32_t& error);
// Marks the file of the handle (DELETE access) for deletion when its last
// handle closes, or takes the mark away again.
bool MarkOpenFileForDeletion(void* handle, bool remove);
// Sets the attributes (0: left as they are) and the last-write time (0: left
// as it is) through a handle with FILE_WRITE_ATTRIBUTES access.
bool SetOpenFileBasics(void* handle, uint32_t attributes, uint64_t lastWrite);
