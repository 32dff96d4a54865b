// File tests: the small questions asked of the file system outside the file
// object. None of them ends the program; a failed system call shows as
// false, an empty text or (ShortPath) the unchanged path. A null text counts
// as empty.
#pragma once
#include <stdint.h>

#include "sg_string.h"

// The process's current folder; empty when the system reports none.
String CurrentFolder();

// The folder of the running program's own file, however long its path;
// empty when the system reports no path.
String ProgramFolder();

// True for an existing folder, also one that exists but may not be entered
// (access denied, or held open by another handle that shares nothing).
// Reads the entry's attributes and leaves the process's current folder
// alone, so it is safe while other threads resolve relative paths.
bool FolderExists(const wchar_t* path);
inline bool FolderExists(const String& path) { return FolderExists(path.TextW()); }

// True when the path (a wildcard pattern answers for its first match) names
// an entry that is not a folder.
bool FileExists(const wchar_t* path);
inline bool FileExists(const String& path) { return FileExists(path.TextW()); }

// True when letter is an ASCII letter and a drive stands behind it.
bool DriveExists(wchar_t letter);

// The read-only attribute of the path; false when it cannot be read.
bool IsReadOnly(const wchar_t* path);
inline bool IsReadOnly(const String& path) { return IsReadOnly(path.TextW()); }

// The 8.3 form of the path; a copy of the path when the system has none (for
// example for a path that does not exist); empty for an empty path.
String ShortPath(const wchar_t* path);
inline String ShortPath(const String& path) { return ShortPath(path.TextW()); }
