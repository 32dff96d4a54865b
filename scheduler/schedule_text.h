// Text rules of the logon launcher, apart from its system calls: the bounded
// wide append used for both of its paths, which Documents folders it reads
// from, and the count that the beginning of the schedule file names.
#pragma once
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

namespace scheduler {

// Appends tail to the NUL-terminated text in dest, whose usable room is
// `limit` wide characters including the terminating NUL. Returns false and
// leaves dest as it was when the result would not fit (or when dest holds no
// NUL within its room).
inline bool AppendBounded(wchar_t* dest, size_t limit, const wchar_t* tail) {
  size_t have = wcsnlen(dest, limit);
  if (have == limit) return false;
  size_t add = wcslen(tail);
  if (add >= limit - have) return false;   // the text plus its NUL would not fit
  wmemcpy(dest + have, tail, add + 1);
  return true;
}

// True for a folder path that names the same folder from wherever it is
// used: a drive with its root (C:\Users\ann\Documents) or a path that begins
// with two separators (a share, \\server\share\Docs, or the \\?\ forms),
// "/" counting as "\" as it does for Windows. Anything else is found from
// the current folder or the current drive (Docs, .\Docs, \Docs, C:Docs),
// which may be a folder that others can fill.
inline bool IsAbsoluteFolder(const wchar_t* path) {
  auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const bool letter = (path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z');
  if (letter && path[1] == L':') return separator(path[2]);
  return separator(path[0]) && separator(path[1]) && path[2] != L'\0' && !separator(path[2]);
}

// The number right after the first "<Count>" in a NUL-terminated narrow text,
// read by the run-time's atoi (white space skipped, an optional sign, digits up
// to the first other character; 0 when there are none). 0 without the tag.
// The search is exact and case-sensitive, and like the text it ends at the
// first NUL byte, so text stored as UTF-16 never matches.
inline int CountFromScheduleText(const char* text) {
  static const char kTag[] = "<Count>";
  const char* tag = strstr(text, kTag);
  return tag ? atoi(tag + (sizeof kTag - 1)) : 0;
}

}  // namespace scheduler
