// Path syntax and normalization.
#include "sg_paths.h"

#include "sg_vector.h"

#include "sg_win.h"

namespace {

// Works on paths as plain text: splitting, joining, checking and resolving them, with two
// functions that hand the work to the system. LastSeparatorIndex finds the split point for
// FolderPart, AppendPathComponent does the joining for JoinPaths, and ResolveRelativePath climbs
// with ParentFolder before it puts the base in front. Functions that take a String by plain
// reference edit it in place, and ParentFolder and ResolveRelativePath may have shortened it even
// when they answer false.
const wchar_t kReservedChars[] = L"/\"<>|*?;";

int LengthW(const wchar_t* text) {
  return text ? static_cast<int>(wcslen(text)) : 0;
}

bool IsReservedW(wchar_t ch) {
  // wcschr also finds the terminator, so without the test for 0 a NUL would count as reserved.
  return ch != 0 && wcschr(kReservedChars, ch) != nullptr;
}

bool StartsWithW(const String& text, const wchar_t* prefix) {
  int n = LengthW(prefix);
  return text.CountW() >= n && wcsncmp(text.TextW(), prefix, n) == 0;
}

// The removal of leading characters, written here so that it does not depend
// on anything but ReplaceW.
void RemoveFrontW(String& text, int count) {
  if (count <= 0) return;
  if (count >= text.CountW()) {
    text.Clear();
  } else {
    text.ReplaceW(0, count, nullptr, 0);
  }
}

void RemoveLastCharW(String& text) {
  int n = text.CountW();
  if (n <= 1) {
    text.Clear();
  } else {
    text.ReplaceW(n - 1, 1, nullptr, 0);
  }
}

bool HasDriveW(const String& text) {
  return text.CountW() >= 2 && IsAsciiLetterW(text.CharW(0)) && text.CharW(1) == L':';
}

}  // namespace

bool IsBlank(const wchar_t* text) {
  if (!text) return true;
  for (; *text; ++text) {
    if (!IsWhiteW(*text)) return false;
  }
  return true;
}

bool IsAbsolutePath(const wchar_t* text) {
  if (!text) return false;
  while (IsWhiteW(*text)) ++text;
  // Each index is read only after the one before it matched a character other than NUL, so a short
  // text is never read past its end.
  if (text[0] == L'\\' && text[1] == L'\\') return true;
  return IsAsciiLetterW(text[0]) && text[1] == L':' && text[2] == L'\\';
}

int LastSeparatorIndex(const wchar_t* text) {
  int n = LengthW(text);
  if (n == 0) return -1;
  // The first semicolon outside a quoted stretch; n when there is none.
  int s = n;
  // Quotes hide semicolons: in '"C:\a;b\c";D:\x' the one at 5 is skipped, the one at 10 ends the
  // search, and the answer is the backslash at 7.
  bool quoted = false;
  for (int i = 0; i < n; ++i) {
    if (text[i] == L'"') {
      quoted = !quoted;
    } else if (text[i] == L';' && !quoted) {
      s = i;
      break;
    }
  }
  for (int i = s - 1; i >= 0; --i) {
    if (text[i] == L'\\') return i;
  }
  const wchar_t* colon = wcschr(text, L':');
  if (colon && colon - text < s) return static_cast<int>(colon - text);
  return -1;
}

String FolderPart(const wchar_t* path) {
  String result;
  int b = LastSeparatorIndex(path);
  if (b < 0) return result;
  // For 'C:\a.txt' b is 2 and the colon stands before it, so 3 characters are kept; for
  // 'C:\in\a.txt' b is 5 and the backslash is dropped.
  int count = b;
  // A drive keeps its colon, a drive root its backslash.
  if (path[b] == L':' || (b > 0 && path[b - 1] == L':')) ++count;
  result.AssignW(path, count);
  return result;
}

String NamePart(const wchar_t* path) {
  String result;
  if (!path) return result;
  // Semicolons and quotes have no meaning here, unlike in FolderPart: 'C:\a;D:\b' has the folder
  // 'C:\' but the name 'b'.
  const wchar_t* start = wcsrchr(path, L'\\');
  if (!start) start = wcschr(path, L':');
  result.AssignW(start ? start + 1 : path);
  return result;
}

void AppendPathComponent(String& path, const wchar_t* component) {
  if (!component || !*component) return;
  if (component[0] == L'\\') {
    if (path.LastCharW() == L'\\') RemoveLastCharW(path);
  } else if (!path.IsEmpty()) {
    wchar_t last = path.LastCharW();
    if (last != L'\\' && last != L':') path.AppendW(L"\\", 1);
  }
  path.AppendW(component);
}

String JoinPaths(const wchar_t* first, const wchar_t* second) {
  String result;
  if (!first || !*first) {
    result.AssignW(second);
  } else {
    result.AssignW(first);
    AppendPathComponent(result, second);
  }
  return result;
}

String JoinPaths(const wchar_t* first, const wchar_t* second, const wchar_t* third) {
  // The last two are joined first, so an empty second or third text adds no backslash of its own.
  String tail = JoinPaths(second, third);
  return JoinPaths(first, tail.TextW());
}

bool PathSyntaxCheck(const String& path, bool folderForm) {
  int n = path.CountW();
  if (n > 0 && (IsWhiteW(path.CharW(0)) || IsWhiteW(path.CharW(n - 1)))) return false;
  if (n == 0) return false;
  if (!folderForm && path.CharW(n - 1) == L'\\') return false;
  const wchar_t* p = path.TextW();
  int start = 0;
  int end = n;   // one past the last character looked at
  // The length test keeps a lone quote from serving as both ends of a pair; it is then refused as
  // a reserved character.
  if (n >= 2 && p[0] == L'"' && p[n - 1] == L'"') {
    start = 1;
    end = n - 1;
  }
  int colonAllowedAt = -1;
  if (end - start >= 2 && p[start + 1] == L':') {
    if (!IsAsciiLetterW(p[start])) return false;
    colonAllowedAt = start + 1;
  }
  for (int i = start; i < end; ++i) {
    wchar_t ch = p[i];
    if (IsReservedW(ch)) return false;
    if (ch == L':' && i != colonAllowedAt) return false;
    // A pair is accepted only when its first backslash is at start: '\\srv' passes, while '\\\srv'
    // fails at index 2 and 'C:\\a' at index 3.
    if (ch == L'\\' && i > start && p[i - 1] == L'\\' && i - 1 != start) return false;
  }
  return true;
}

bool ResolveRelativePath(String& path, const String& baseFolder) {
  path.TrimLeftW();
  path.TrimRightW();
  if (path.IsEmpty()) return false;
  // A copy, because the climbing below shortens it and the caller's folder must stay as it is.
  String base(baseFolder);
  base.TrimLeftW();
  if (base.IsEmpty()) return false;
  if (base.CharW(0) != L'\\' && !IsAbsolutePath(base)) return false;

  // UNC paths are absolute already.
  if (StartsWithW(path, L"\\\\")) return false;

  // A step leaves the path only after the base has climbed. '..\..\x' against 'C:\a\b' takes the
  // base to 'C:\a', then 'C:\', and ends as 'C:\x'. A drive root still answers true, so surplus
  // steps are swallowed there.
  while (path.CountW() >= 3 && StartsWithW(path, L"..\\")) {
    if (!ParentFolder(base)) break;
    RemoveFrontW(path, 3);
  }

  // A rooted path needs only the drive, the base's first two characters: '\x' against 'D:\a\b'
  // becomes 'D:\x'.
  if (path.CharW(0) == L'\\') {
    if (!HasDriveW(base)) return false;
    path.ReplaceW(0, 0, base.TextW(), 2);
    return true;
  }

  if (path.CountW() > 1 && path.CharW(1) == L':') {
    if (path.CharW(2) == L'\\') return false;
    if (!IsAsciiLetterW(path.CharW(0))) return false;
    // A drive-relative path takes the base folder's path on its own drive.
    // A base without a drive letter (rooted or UNC) has no such path.
    if (!HasDriveW(base)) return false;
    // The base without its drive goes in after the path's own colon: 'D:x' against 'C:\a' inserts
    // '\a\' and gives 'D:\a\x'.
    String insert;
    insert.AssignW(base.TextW() + 2);
    if (insert.LastCharW() != L'\\') insert.AppendW(L"\\", 1);
    path.ReplaceW(2, 0, insert.TextW(), insert.CountW());
    return true;
  }

  if (base.LastCharW() != L'\\') base.AppendW(L"\\", 1);
  path.ReplaceW(0, 0, base.TextW(), base.CountW());
  return true;
}

// The search for a backslash runs from the end down to root, which shields the prefix. When it
// finds none, fallback is the length to keep, or -1 for failure. 'C:\a\b' is cut at 4 to 'C:\a';
// that has no backslash from 3 on, so fallback 3 leaves 'C:\'. '\\srv\share' is cut at 5 to
// '\\srv', which has no fallback and gives false.
bool ParentFolder(String& folder) {
  int n = folder.CountW();
  int root = 0;
  int fallback = -1;
  if (n >= 2 && folder.CharW(0) == L'\\' && folder.CharW(1) == L'\\') {
    root = 2;
    if (n > 2 && folder.LastCharW() == L'\\') RemoveLastCharW(folder);
  } else if (n >= 1 && folder.CharW(0) == L'\\') {
    root = 1;
    fallback = 1;
    if (n > 1 && folder.LastCharW() == L'\\') RemoveLastCharW(folder);
  } else if (n >= 3 && IsAsciiLetterW(folder.CharW(0)) && folder.CharW(1) == L':' &&
             folder.CharW(2) == L'\\') {
    root = 3;
    fallback = 3;
    if (n > 3 && folder.LastCharW() == L'\\') RemoveLastCharW(folder);
  } else {
    if (folder.LastCharW() == L'\\') RemoveLastCharW(folder);
  }
  int cut = -1;
  for (int i = folder.CountW() - 1; i >= root; --i) {
    if (folder.CharW(i) == L'\\') {
      cut = i;
      break;
    }
  }
  if (cut < 0) cut = fallback;
  if (cut < 0) return false;
  // On a bare root the cut equals the length, so nothing is removed and the answer is still true.
  if (cut < folder.CountW()) folder.ReplaceW(cut, WholeLength, nullptr, 0);
  return true;
}

namespace {

// The index just past the end of the segment that starts at start.
int SegmentEnd(const wchar_t* text, int count, int start) {
  int i = start;
  while (i < count && text[i] != L'\\') ++i;
  return i;
}

// The length of the part of a path that no ".." can remove, its backslash
// included where one follows: "C:\", "\\server\", "\\?\C:\",
// "\\?\UNC\server\", "\\?\<volume>\", "\", "C:" (a drive-relative path's
// drive), or 0 for a relative path.
int RootLength(const wchar_t* text, int count) {
  auto past = [&](int end) { return end < count ? end + 1 : end; };
  if (count >= 2 && text[0] == L'\\' && text[1] == L'\\') {
    const bool extended =
        count >= 4 && (text[2] == L'?' || text[2] == L'.') && text[3] == L'\\';
    if (!extended) return past(SegmentEnd(text, count, 2));
    if (count >= 7 && IsAsciiLetterW(text[4]) && text[5] == L':' && text[6] == L'\\') return 7;
    if (count >= 8 && (text[4] == L'U' || text[4] == L'u') && (text[5] == L'N' || text[5] == L'n') &&
        (text[6] == L'C' || text[6] == L'c') && text[7] == L'\\')
      return past(SegmentEnd(text, count, 8));
    return past(SegmentEnd(text, count, 4));
  }
  if (count >= 2 && IsAsciiLetterW(text[0]) && text[1] == L':')
    return count >= 3 && text[2] == L'\\' ? 3 : 2;
  return count >= 1 && text[0] == L'\\' ? 1 : 0;
}

bool IsDots(const wchar_t* segment, int length, int dots) {
  if (length != dots) return false;
  for (int i = 0; i < length; ++i)
    if (segment[i] != L'.') return false;
  return true;
}

// True when a segment begins with two dots and is not "..": a name that
// PathCanonicalizeW takes for a step up.
bool HasDottedName(const wchar_t* text, int count) {
  for (int start = 0; start < count;) {
    const int end = SegmentEnd(text, count, start);
    if (end - start > 2 && text[start] == L'.' && text[start + 1] == L'.') return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool CanonicalizeSegments(String& path) {
  const wchar_t* text = path.TextW();
  const int count = path.CountW();
  const int root = RootLength(text, count);
  String out;
  out.AssignW(text, root);
  // Where each segment kept in out begins, for the ".." that removes it.
  // A relative path's ".." steps that cannot be taken stay, and floor keeps
  // them whole.
  Vector<int> starts;
  int floor = 0;
  for (int start = root; start <= count;) {
    const int end = SegmentEnd(text, count, start);
    const int length = end - start;
    const bool more = end < count;
    if (IsDots(text + start, length, 1) && more) {
      // Dropped with its backslash.
    } else if (IsDots(text + start, length, 2)) {
      if (starts.Count() > 0) {
        out.KeepW(0, starts[starts.Count() - 1]);
        starts.RemoveLast();
      } else if (root == 0 || (root == 2 && text[1] == L':')) {
        out.AppendW(text + start, more ? length + 1 : length);
        floor = out.CountW();
      }
      const int kept = out.CountW();
      if (!more && kept > floor && kept > 1 && out.CharW(kept - 1) == L'\\' &&
          !(kept == 3 && out.CharW(1) == L':') && !(kept == 7 && out.CharW(5) == L':'))
        out.KeepW(0, kept - 1);
    } else if (length > 0 || more) {
      starts.AddCopy(out.CountW());
      out.AppendW(text + start, more ? length + 1 : length);
    }
    if (!more) break;
    start = end + 1;
  }
  if (out.CountW() == count && wcscmp(out.TextW(), text) == 0) return false;
  path.Take(out);
  return true;
}

bool CanonicalizePath(String& path) {
  if (path.CountW() >= MAX_PATH || HasDottedName(path.TextW(), path.CountW()))
    return CanonicalizeSegments(path);
  // PathCanonicalizeW writes without a size: its result is never longer than
  // the path plus a backslash and the NUL.
  wchar_t buffer[MAX_PATH + 2];
  buffer[0] = 0;
  if (!PathCanonicalizeW(buffer, path.TextW())) return false;
  buffer[MAX_PATH + 1] = 0;
  if (wcscmp(buffer, path.TextW()) == 0) return false;
  path.AssignW(buffer);
  return true;
}

const wchar_t* PathForSystem(const String& path, String& storage) {
  if (path.CountW() < kLongPathLimit) return path.TextW();
  return PathForSystem(path.TextW(), storage);
}

const wchar_t* PathForSystem(const wchar_t* text, String& storage) {
  if (!text) return text;
  const int count = static_cast<int>(wcsnlen(text, kSystemPathMax + 1));
  if (count < kLongPathLimit || count > kSystemPathMax) return text;
  const bool unc = text[0] == L'\\' && text[1] == L'\\';
  if (unc && (text[2] == L'?' || text[2] == L'.') && text[3] == L'\\') return text;
  if (!unc && !(IsAsciiLetterW(text[0]) && text[1] == L':' && text[2] == L'\\')) return text;
  // The full form of an absolute path is never longer than the path.
  String full;
  wchar_t* buffer = full.SetCountW(count + 1);
  const DWORD n = GetFullPathNameW(text, static_cast<DWORD>(count + 1), buffer, nullptr);
  if (n == 0 || n > static_cast<DWORD>(count)) return text;
  full.SetCountW(static_cast<int>(n));
  const bool fullUnc = full.CharW(0) == L'\\' && full.CharW(1) == L'\\';
  const int prefixed = static_cast<int>(n) + (fullUnc ? 6 : 4);
  if (prefixed > kSystemPathMax) return text;
  if (fullUnc) {
    storage.AssignW(L"\\\\?\\UNC");
    storage.AppendW(full.TextW() + 1, full.CountW() - 1);
  } else {
    storage.AssignW(L"\\\\?\\");
    storage.Append(full);
  }
  return storage.TextW();
}

bool PathHasAlteredPart(const String& path) {
  const wchar_t* text = path.TextW();
  const int count = path.CountW();
  int start = 0;
  // Runs one step past the last character so that the final part is checked like those that end at
  // a backslash. In 'C:\a.\b' the part from 3 to 4 ends in a dot and gives true. A part of three
  // dots also counts, since only one or two are exempt.
  for (int i = 0; i <= count; ++i) {
    if (i < count && text[i] != L'\\') continue;
    const int length = i - start;
    const bool dots = (length == 1 && text[start] == L'.') ||
                      (length == 2 && text[start] == L'.' && text[start + 1] == L'.');
    if (length > 0 && !dots && (text[i - 1] == L'.' || text[i - 1] == L' ')) return true;
    start = i + 1;
  }
  return false;
}

void RemoveExtendedPrefix(String& path, const wchar_t* original) {
  if (!original || (original[0] == L'\\' && original[1] == L'\\' && original[2] == L'?')) return;
  const wchar_t* text = path.TextW();
  if (path.CountW() < 4 || wcsncmp(text, L"\\\\?\\", 4) != 0) return;
  if (wcsncmp(text + 4, L"UNC\\", 4) == 0)
    path.ReplaceW(0, 7, L"\\", 1);
  else
    path.ReplaceW(0, 4, nullptr, 0);
}

String FullPath(const wchar_t* path) {
  String full;
  if (!path || !*path) return full;
  // Size-then-fill: the first answer counts the terminator, the second not.
  DWORD size = GetFullPathNameW(path, 0, nullptr, nullptr);
  if (size == 0) return full;
  wchar_t* buffer = full.SetCountW(static_cast<int>(size));
  DWORD n = GetFullPathNameW(path, size, buffer, nullptr);
  // The current folder can change between the two calls. If the path no longer fits, the answer is
  // a needed size rather than a length, and the buffer holds no usable text.
  if (n == 0 || n >= size) {
    full.Clear();
    return full;
  }
  // Drops the place counted for the terminator: 'a.txt' in 'C:\in' gives size 12, then n 11.
  full.SetCountW(static_cast<int>(n));
  return full;
}
