// Changing and comparing files by path: the same-file test, deleting a file
// and moving a file into a folder. Failures are a false result together with
// the thread's last error, which callers turn into text.
#pragma once
#include "sg_string.h"

// True when two paths denote the same file: both empty, equal character for
// character, or two openable files with the same file index, volume serial
// number and low half of the size (file systems that report no file index
// never match). Both files are closed again before returning.
bool SameFile(const String& first, const String& second);

// Deletes a file, clearing its read-only attribute first. A file that is not
// there counts as deleted. An empty path fails with ERROR_INVALID_PARAMETER.
// When the delete fails, a read-only attribute that was cleared is restored.
bool DeleteFileAt(const String& path);

// Moves a file into a folder under its own name, replacing a file of that
// name there (also a read-only one). The old file is never removed before
// the new one is in its place: on one volume a single rename replaces it;
// across volumes the file is copied to a new name in the folder, the old file
// steps aside, the copy takes its name and the source is removed, and any
// failure undoes these steps, so that the source, the old file and no
// partial copy remain. Fails with ERROR_INVALID_PARAMETER for blank
// arguments and ERROR_FILE_NOT_FOUND when the source is not an existing file;
// a destination name taken by a folder fails with ERROR_ACCESS_DENIED. A
// destination that is the source itself (in any letter case, or by file
// identity) is never removed; MoveFileW then decides.
bool MoveIntoFolder(const String& source, const String& folder);
// The same, with the system's reason for a failure in error (0 on success),
// taken before anything else can change the last error.
bool MoveIntoFolder(const String& source, const String& folder, uint32_t& error);
