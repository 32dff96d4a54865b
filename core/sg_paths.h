// Path syntax and normalization: text operations on Windows paths held in
// wide Strings. The backslash is the only separator; a forward slash is a
// reserved character. A null text counts as empty everywhere.
//
// None of these touches the disk; CanonicalizePath only calls the platform's
// text function PathCanonicalizeW, and FullPath and PathForSystem
// GetFullPathNameW, which reads the current folder and nothing else.
#pragma once
#include "sg_string.h"

// An ASCII letter.
inline bool IsAsciiLetterW(wchar_t ch) {
  return (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z');
}

// True when the text is absent, empty, or only white space.
bool IsBlank(const wchar_t* text);
inline bool IsBlank(const String& text) { return IsBlank(text.TextW()); }

// True when, after leading white space, the text begins with two backslashes
// (UNC) or with a letter, a colon and a backslash.
bool IsAbsolutePath(const wchar_t* text);
inline bool IsAbsolutePath(const String& text) { return IsAbsolutePath(text.TextW()); }

// Index of the last backslash before the first semicolon that is not inside
// double quotes; without such a backslash, the index of the first colon if it
// lies before that semicolon; otherwise -1.
int LastSeparatorIndex(const wchar_t* text);
inline int LastSeparatorIndex(const String& text) { return LastSeparatorIndex(text.TextW()); }

// The folder of a path: 'C:\in\a.txt' gives 'C:\in', 'C:\a.txt' gives 'C:\',
// 'C:a.txt' gives 'C:', 'a.txt' and '\a.txt' give an empty text.
String FolderPart(const wchar_t* path);
inline String FolderPart(const String& path) { return FolderPart(path.TextW()); }

// The text after the last backslash; with none, after the first colon; with
// neither, the whole path.
String NamePart(const wchar_t* path);
inline String NamePart(const String& path) { return NamePart(path.TextW()); }

// Appends a component so that exactly one backslash stands at the joint and
// none is added after a bare drive ('C:') or to an empty path.
void AppendPathComponent(String& path, const wchar_t* component);
inline void AppendPathComponent(String& path, const String& component) {
  AppendPathComponent(path, component.TextW());
}

// The second when the first is empty, the first when the second is empty,
// otherwise the first with the second appended by AppendPathComponent.
String JoinPaths(const wchar_t* first, const wchar_t* second);
inline String JoinPaths(const String& first, const String& second) {
  return JoinPaths(first.TextW(), second.TextW());
}
// first joined with (second joined with third).
String JoinPaths(const wchar_t* first, const wchar_t* second, const wchar_t* third);
inline String JoinPaths(const String& first, const String& second, const String& third) {
  return JoinPaths(first.TextW(), second.TextW(), third.TextW());
}

// True when the characters and shape of the path are acceptable: no white
// space at either end, not empty, no trailing backslash (unless folderForm),
// enclosing double quotes disregarded, a colon only as second character after
// a letter, no character of "/\"<>|*?;", and no doubled backslash except at
// the very beginning. Looks only at the text.
bool PathSyntaxCheck(const String& path, bool folderForm);

// Makes a relative path absolute against a base folder, in place. Returns
// true when it did; false when there was nothing to do or it could not. Even
// on false the path has been trimmed, and leading "..\" steps may have been
// taken off.
bool ResolveRelativePath(String& path, const String& baseFolder);

// Removes the last component of a folder, in place. A drive root stays as it
// is and still gives true; '\\srv' and a bare relative name give false.
bool ParentFolder(String& folder);

// True when a part of the path ends in a dot or a space ("." and ".."
// aside). Such names exist on disk, but the system's path rules drop those
// characters, so the path would reach another file or folder, or none.
bool PathHasAlteredPart(const String& path);

// The full form of a path as the system resolves it against the current
// folder (GetFullPathNameW); empty when it cannot be had.
String FullPath(const wchar_t* path);
inline String FullPath(const String& path) { return FullPath(path.TextW()); }

// Removes "." and ".." segments with PathCanonicalizeW. True when the text
// changed; on failure the path is left as it was. A path of MAX_PATH
// characters or more, which PathCanonicalizeW refuses on Windows, and a path
// with a name that begins with two dots ("..old", "..."), which it would
// read as a step up followed by the rest of the name, are canonicalized by
// CanonicalizeSegments instead.
bool CanonicalizePath(String& path);

// The project's own canonicalization, with PathCanonicalizeW's rules for
// the paths it handles soundly: a "." segment followed by a backslash goes,
// a ".." segment removes the segment before it but never the root ("C:\",
// "\\server\", "\\?\C:\", "\\?\UNC\server\", "\"), a final ".."
// leaves no backslash after what remains (the root's aside), and every other
// segment (names ending in dots or spaces, a final ".", empty segments)
// stays as written. A relative path keeps the ".." steps it cannot take.
// True when the text changed.
bool CanonicalizeSegments(String& path);

// Paths of this many characters or more are too long for the file-system
// calls of a program that Windows does not let use long paths (the
// shortest such limit, the one for folders: MAX_PATH less room for an 8.3
// name).
constexpr int kLongPathLimit = 248;
// The longest path the system takes, in characters, in its extended form.
constexpr int kSystemPathMax = 32767;

// The text to give a file-system call for path. An absolute path of
// kLongPathLimit characters or more is given in its extended form
// ("\\?\C:\..." or "\\?\UNC\server\share\..."), made canonical
// first by the system's own full-path rules (the system takes an extended
// path literally: no "." or "..", no dropped trailing dots or spaces);
// storage holds it. Any other path, one in the extended or device form
// already, and one whose extended form would pass the system's 32,767
// characters, is given as it is, without a copy or a system call. See
// docs/platform.md.
const wchar_t* PathForSystem(const String& path, String& storage);
const wchar_t* PathForSystem(const wchar_t* path, String& storage);

// A path as one system call is to be given it: PathForSystem's form, kept
// for as long as the object lives (a temporary lives through the call it is
// an argument of).
class SystemPath {
 public:
  explicit SystemPath(const String& path) : text_(PathForSystem(path, storage_)) {}
  explicit SystemPath(const wchar_t* path) : text_(PathForSystem(path, storage_)) {}
  SystemPath(const SystemPath&) = delete;
  SystemPath& operator=(const SystemPath&) = delete;
  operator const wchar_t*() const { return text_; }

 private:
  String storage_;   // first: text_ may point into it
  const wchar_t* text_;
};

// A path that the system gave back in the extended form when it was asked
// with one (PathForSystem's), in the form it was asked with: "\\?\" or
// "\\?\UNC\" taken off again, in place, when the original had neither.
void RemoveExtendedPrefix(String& path, const wchar_t* original);
