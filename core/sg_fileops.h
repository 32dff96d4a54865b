// Changing and comparing files: the same-file test, deleting a file by path,
// and the operations on an open file that act on that file whatever its name
// leads to meanwhile (rename, delete mark, times and attributes). Failures are
// a false result with the system's reason: in error where the function takes
// one, else as the thread's last error, which callers turn into text.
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
  // The same where the caller has just read the attributes at path
  // (INVALID_FILE_ATTRIBUTES: nothing there): a name that showed no
  // read-only file is not opened again. One that turns read-only after
  // all refuses the operation, which then says so itself.
  ReadOnlyCleared(const String& path, uint32_t seenAttributes);
  // Nobody is left to tell that the attribute could not be put back: the
  // operation that went before has said what became of it.
  ~ReadOnlyCleared() {
    uint32_t ignored = 0;
    Restore(ignored);
  }
  ReadOnlyCleared(const ReadOnlyCleared&) = delete;
  ReadOnlyCleared& operator=(const ReadOnlyCleared&) = delete;
  // The operation succeeded: the file with the attribute is gone.
  void Forget() { cleared_ = false; }
  // The operation failed: the attribute is put back now. True when it is
  // back or nothing was cleared; false with the system's reason when the
  // file cannot be opened again or the attribute not set, and with
  // ERROR_FILE_INVALID when the name now leads to another file, whose
  // attributes stay as they are. The thread's last error stays as it was.
  bool Restore(uint32_t& error);

 private:
  void Clear();
  String path_;
  FileId id_;
  uint32_t attributes_ = 0;
  bool cleared_ = false;
};

// Makes a new file of a free name in folder: prefix, eight hexadecimal
// digits (number, then the numbers after it, 64 in all), suffix; opened
// with access and no sharing. handle receives it (void*: a HANDLE; close
// it with CloseHandle) and path its path. False, with the system's reason
// (ERROR_FILE_EXISTS when every name tried was taken), otherwise.
bool CreateNewNumbered(const String& folder, const wchar_t* prefix, const wchar_t* suffix,
                       uint32_t number, uint32_t access, void*& handle, String& path,
                       uint32_t& error);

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
// See docs/platform.md.
bool RenameOpenFileInto(void* handle, void* folderHandle, const String& folderPath,
                        const String& name, bool replace, uint32_t& error);
// Marks the file of the handle (DELETE access) for deletion when its last
// handle closes, or takes the mark away again.
bool MarkOpenFileForDeletion(void* handle, bool remove, uint32_t& error);
// Marks the file of deleter (DELETE access) for deletion; a read-only
// attribute (attributes: the file's, as the caller read them) is cleared
// first through attributer (FILE_WRITE_ATTRIBUTES; it may be deleter
// itself). The attributes are put back when the mark is refused, and with
// keep also after it (another name of the file keeps the file). False,
// with the system's reason, when the mark is refused.
bool MarkForDeletionEvenReadOnly(void* deleter, void* attributer, uint32_t attributes, bool keep,
                                 uint32_t& error);
// Sets the attributes (0: left as they are) and the last-write time (0: left
// as it is) through a handle with FILE_WRITE_ATTRIBUTES access.
bool SetOpenFileBasics(void* handle, uint32_t attributes, uint64_t lastWrite, uint32_t& error);
