// Path syntax and normalization: tables of text cases, no disk.
#include <gtest/gtest.h>

#include <string>

#include "sg_paths.h"
#include "sg_test_support.h"

#include <shlwapi.h>

namespace {

// Copies by count instead of stopping at the first NUL, so a String whose count disagrees with its
// visible text fails the comparison.
std::wstring W(const String& s) { return std::wstring(s.TextW(), s.CountW()); }

// Lets a case pass a String argument where the bare literal would go in as a wide pointer.
String S(const wchar_t* text) { return String(text); }

}  // namespace

TEST(Paths, IsBlankAndIsAbsolute) {
  // The cast gives the null a wide pointer type. Null counts as blank, the same as empty text.
  EXPECT_TRUE(IsBlank(static_cast<const wchar_t*>(nullptr)));
  EXPECT_TRUE(IsBlank(L""));
  EXPECT_TRUE(IsBlank(L" \r\n\t"));
  EXPECT_FALSE(IsBlank(L" \x00a0"));   // no-break space is not white space here
  EXPECT_FALSE(IsBlank(L"  x"));

  struct Case { const wchar_t* text; bool absolute; };
  // Leading spaces and tabs are skipped before the form is judged. A drive path needs a letter, a
  // colon and a backslash, so "C:in" and "C:" are relative, and so is "\in" with its single
  // leading backslash. "1:\in" fails because a digit is no drive.
  const Case cases[] = {
      {L"C:\\in", true},    {L"  z:\\", true},   {L"\\\\srv\\share", true},
      {L"\t\\\\srv", true}, {L"C:in", false},    {L"\\in", false},
      {L"1:\\in", false},   {L"in\\a", false},   {L"", false},
      {L"C:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(IsAbsolutePath(c.text), c.absolute);
  }
  EXPECT_FALSE(IsAbsolutePath(static_cast<const wchar_t*>(nullptr)));
}

TEST(Paths, LastSeparatorFolderAndNameParts) {
  // The separator is a zero-based index, -1 for none. The folder normally ends just before it, but
  // a drive root keeps its backslash and a bare drive its colon: "C:\a.txt" splits at 2 into
  // "C:\", "C:a.txt" at 1 into "C:". A lone leading backslash is dropped, so "\a.txt" has an empty
  // folder.
  struct Case { const wchar_t* path; int separator; const wchar_t* folder; const wchar_t* name; };
  const Case cases[] = {
      {L"C:\\in\\a.txt", 5, L"C:\\in", L"a.txt"},
      {L"C:\\a.txt", 2, L"C:\\", L"a.txt"},
      {L"C:a.txt", 1, L"C:", L"a.txt"},
      {L"\\\\srv\\share\\a.txt", 11, L"\\\\srv\\share", L"a.txt"},
      {L"a.txt", -1, L"", L"a.txt"},
      {L"\\a.txt", 0, L"", L"a.txt"},
      {L"", -1, L"", L""},
      // The separator search stops at the first semicolon outside quotes.
      {L"C:\\a;b\\c.txt", 2, L"C:\\", L"c.txt"},
      {L"C:\\in\\*.txt;sub\\*.doc", 5, L"C:\\in", L"*.doc"},
      {L"C:\\\"a;b\"\\c.txt", 8, L"C:\\\"a;b\"", L"c.txt"},
      // A colon after the first semicolon does not count.
      {L"a.txt;C:b", -1, L"", L"b"},
      {L"C:\\in\\", 5, L"C:\\in", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    EXPECT_EQ(LastSeparatorIndex(c.path), c.separator);
    EXPECT_EQ(W(FolderPart(c.path)), c.folder);
    // The semicolon limit does not hold for the name. In "C:\a;b\c.txt" the separator search stops
    // with index 2, yet the name is "c.txt", taken after the last backslash of the whole text.
    // Likewise "a.txt;C:b" has separator -1 but the name "b".
    EXPECT_EQ(W(NamePart(c.path)), c.name);
    EXPECT_EQ(W(FolderPart(S(c.path))), c.folder);
  }
  // Null behaves like empty text in these three calls: no separator, empty folder, empty name.
  EXPECT_EQ(LastSeparatorIndex(static_cast<const wchar_t*>(nullptr)), -1);
  EXPECT_TRUE(FolderPart(static_cast<const wchar_t*>(nullptr)).IsEmpty());
  EXPECT_TRUE(NamePart(static_cast<const wchar_t*>(nullptr)).IsEmpty());
}

TEST(Paths, AppendAndJoin) {
  struct Case { const wchar_t* path; const wchar_t* component; const wchar_t* joined; };
  // Exactly one backslash ends up between two non-empty parts, whether neither, one or both bring
  // their own. A bare drive is the exception: "C:" plus "a.txt" stays "C:a.txt", since an added
  // backslash would turn a drive-relative path into a rooted one. An empty component leaves the
  // path as it was, without a trailing backslash.
  const Case cases[] = {
      {L"C:\\in", L"a.txt", L"C:\\in\\a.txt"},
      {L"C:\\", L"a.txt", L"C:\\a.txt"},
      {L"C:", L"a.txt", L"C:a.txt"},
      {L"", L"a.txt", L"a.txt"},
      {L"C:\\in\\", L"\\a.txt", L"C:\\in\\a.txt"},
      {L"C:\\in", L"\\a.txt", L"C:\\in\\a.txt"},
      {L"C:\\in", L"", L"C:\\in"},
      {L"", L"", L""},
      {L"\\\\srv\\share", L"x", L"\\\\srv\\share\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(std::wstring(c.path) + L" + " + c.component));
    // AppendPathComponent edits its first argument in place, so each case needs a fresh String.
    // JoinPaths returns its result and has to agree with it.
    String path(c.path);
    AppendPathComponent(path, c.component);
    EXPECT_EQ(W(path), c.joined);
    EXPECT_EQ(W(JoinPaths(c.path, c.component)), c.joined);
  }
  // An empty first gives the second unchanged, even one with a backslash.
  EXPECT_EQ(W(JoinPaths(L"", L"\\a")), L"\\a");
  EXPECT_EQ(W(JoinPaths(nullptr, L"x")), L"x");
  EXPECT_EQ(W(JoinPaths(L"C:\\in", L"sub", L"*.txt")), L"C:\\in\\sub\\*.txt");
  // An empty middle part adds nothing, not even a second backslash.
  EXPECT_EQ(W(JoinPaths(L"C:\\in", L"", L"*.txt")), L"C:\\in\\*.txt");
  EXPECT_EQ(W(JoinPaths(L"", L"sub\\", L"*.txt")), L"sub\\*.txt");
  // "C:" and "x" meet without a separator, giving "C:x"; the backslash that "\y" brings then
  // serves as the one separator, giving "C:x\y".
  EXPECT_EQ(W(JoinPaths(S(L"C:"), S(L"x"), S(L"\\y"))), L"C:x\\y");
}

TEST(Paths, SyntaxCheck) {
  struct Case { const wchar_t* path; bool folderForm; bool ok; };
  // A trailing backslash passes in folder form and fails otherwise. Quotes have to pair up around
  // the path. Blanks at either end, wildcards, semicolons, forward slashes and a second colon are
  // refused. A doubled backslash is accepted at the very start, as in "\\srv", but three there or
  // two further on are not.
  const Case cases[] = {
      {L"C:\\in\\a.txt", false, true},
      {L"\\\\srv\\share\\a.txt", false, true},
      {L"in\\a.txt", false, true},
      {L"C:\\in\\", true, true},
      {L"C:\\", true, true},
      {L"\\\\srv\\share\\", true, true},
      {L"\\\\srv", true, true},
      {L"\"C:\\my in\\\"", true, true},
      {L"\"C:\\my in\"", false, true},
      {L" C:\\in", true, false},
      {L"C:\\in ", true, false},
      {L"C:\\in\t", false, false},
      {L"C:\\in\\", false, false},
      {L"", true, false},
      {L"1:\\in", true, false},
      {L"C:\\in:x", true, false},
      {L"C:\\in\\\\a.txt", false, false},
      {L"C:\\in\\\\sub", true, false},
      {L"\\\\\\srv", true, false},
      {L"C:\\*.txt", false, false},
      {L"C:/in", true, false},
      {L"C:\\a?", false, false},
      {L"C:\\a|b", false, false},
      {L"C:\\a<b", false, false},
      {L"C:\\a>b", false, false},
      {L"C:\\a;b", true, false},
      {L"C:\\a\"b", true, false},
      {L"\"", true, false},
      {L"\"C:\\in", true, false},
      {L"a:", true, true},
      {L":", true, false},
  };
  for (const Case& c : cases) {
    // The form belongs in the trace because the path alone is ambiguous: "C:\in\" is listed twice,
    // passing as a folder and failing as a file.
    SCOPED_TRACE(Narrow(c.path) + (c.folderForm ? " (folder form)" : ""));
    EXPECT_EQ(PathSyntaxCheck(S(c.path), c.folderForm), c.ok);
  }
}

TEST(Paths, ResolveRelativePath) {
  struct Case { const wchar_t* path; const wchar_t* base; bool result; const wchar_t* after; };
  // True means the path was rebuilt on the base. Each leading "..\" drops one folder of the base:
  // "..\a.txt" against "C:\work\sub" gives "C:\work\a.txt", and surplus steps stop at the drive
  // root. "D:x.txt" keeps its own drive and borrows the folder of the base, giving
  // "D:\work\x.txt".
  const Case cases[] = {
      {L"a.txt", L"C:\\work\\sub", true, L"C:\\work\\sub\\a.txt"},
      {L"  a.txt\t", L"C:\\work\\sub", true, L"C:\\work\\sub\\a.txt"},
      {L"a.txt", L"C:\\", true, L"C:\\a.txt"},
      {L"a.txt", L" C:\\work\\", true, L"C:\\work\\a.txt"},
      {L"..\\a.txt", L"C:\\work\\sub", true, L"C:\\work\\a.txt"},
      {L"..\\..\\..\\..\\a.txt", L"C:\\work\\sub", true, L"C:\\a.txt"},
      {L"\\a.txt", L"C:\\work\\sub", true, L"C:\\a.txt"},
      {L"D:\\a.txt", L"C:\\work\\sub", false, L"D:\\a.txt"},
      {L"\\\\srv\\s\\a.txt", L"C:\\work\\sub", false, L"\\\\srv\\s\\a.txt"},
      {L"D:x.txt", L"C:\\work", true, L"D:\\work\\x.txt"},
      {L"D:x.txt", L"C:\\work\\", true, L"D:\\work\\x.txt"},
      {L"1:x.txt", L"C:\\work", false, L"1:x.txt"},
      // A UNC base has no drive for a rooted or drive-relative path.
      {L"\\a.txt", L"\\\\srv\\share", false, L"\\a.txt"},
      {L"D:x.txt", L"\\\\srv\\share", false, L"D:x.txt"},
      {L"a.txt", L"\\\\srv\\share", true, L"\\\\srv\\share\\a.txt"},
      {L"..\\a.txt", L"\\\\srv\\share", true, L"\\\\srv\\a.txt"},
      // The "..\" steps stop where the base cannot climb; the path keeps
      // what was not consumed.
      {L"..\\..\\..\\a.txt", L"\\\\srv\\share", true, L"\\\\srv\\..\\..\\a.txt"},
      // Bad bases and empty paths: nothing to do, but the path is trimmed.
      {L" a.txt ", L"", false, L"a.txt"},
      {L"a.txt", L"work", false, L"a.txt"},
      {L"a.txt", L"C:work", false, L"a.txt"},
      {L"   ", L"C:\\work", false, L""},
      {L"a.txt", L"\\work", true, L"\\work\\a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(std::wstring(c.path) + L" against " + c.base));
    String path(c.path);
    // The base with a leading blank, " C:\work\", is still used as "C:\work\", so its cleaning
    // must happen on a copy for the last check of the loop to hold.
    String base(c.base);
    EXPECT_EQ(ResolveRelativePath(path, base), c.result);
    EXPECT_EQ(W(path), c.after);
    EXPECT_EQ(W(base), c.base);   // the caller's base is never changed
  }
}

TEST(Paths, ParentFolderSteps) {
  struct Case { const wchar_t* folder; std::vector<std::wstring> steps; };
  // Each step is the folder after one more call; "!" marks a false result
  // (the folder then stays as shown by the step before).
  const Case cases[] = {
      {L"C:\\a\\b", {L"C:\\a", L"C:\\", L"C:\\", L"C:\\"}},
      {L"C:\\a\\b\\", {L"C:\\a", L"C:\\"}},
      {L"\\\\srv\\share\\d", {L"\\\\srv\\share", L"\\\\srv", L"!"}},
      // One trailing backslash goes before the cut is looked for.
      {L"\\\\srv\\share\\", {L"\\\\srv", L"!"}},
      {L"\\a\\", {L"\\", L"\\"}},
      {L"C:\\a\\", {L"C:\\", L"C:\\"}},
      {L"a\\b", {L"a", L"!"}},
      {L"a\\b\\", {L"a", L"!"}},
      {L"\\a\\b", {L"\\a", L"\\", L"\\"}},
      {L"", {L"!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.folder));
    // One String goes through the whole row, so the result of each call is the input of the next.
    // At a root the call keeps returning true and changes nothing: "C:\" stays "C:\". A loop that
    // climbs until false would therefore not end on a drive path; it also has to compare the
    // folder before and after.
    String folder(c.folder);
    std::wstring last = c.folder;
    for (const std::wstring& step : c.steps) {
      bool result = ParentFolder(folder);
      if (step == L"!") {
        EXPECT_FALSE(result);
      } else {
        EXPECT_TRUE(result);
        EXPECT_EQ(W(folder), step);
      }
    }
  }
}

TEST(Paths, Canonicalize) {
  struct Case { const wchar_t* path; bool changed; const wchar_t* after; };
  const Case cases[] = {
      {L"C:\\in\\..\\out\\*.txt", true, L"C:\\out\\*.txt"},
      {L"C:\\in\\.\\a.txt", true, L"C:\\in\\a.txt"},
      {L"C:\\in\\a.txt", false, L"C:\\in\\a.txt"},
      {L"C:\\a\\b\\..\\..\\c", true, L"C:\\c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    String path(c.path);
    // The result tells whether the text changed, not whether the call worked: "C:\in\a.txt" is
    // valid and already canonical, so it gives false.
    EXPECT_EQ(CanonicalizePath(path), c.changed);
    EXPECT_EQ(W(path), c.after);
  }
}

TEST(Paths, CanonicalizeVeryLongPath) {
  // Longer than the 32,000-character buffer: the platform's result must not
  // run past it. Either the path is canonicalized or it stays as it was.
  std::wstring name(33000, L'a');
  // The path is 33,008 characters long: 3 for the drive root, 33,000 for the name and 5 for
  // "\..\b". Its canonical form has just 4, so the input is oversized while the result would fit.
  String path((L"C:\\" + name + L"\\..\\b").c_str());
  std::wstring before = W(path);
  if (CanonicalizePath(path)) {
    EXPECT_EQ(W(path), L"C:\\b");
  } else {
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of 33,008 characters.
    EXPECT_TRUE(W(path) == before);
  }
}

// The project's canonicalization against the platform's, on short paths:
// the one takes over for long paths and for names that begin with two dots,
// so the two must agree wherever the platform's answer is sound. Where it is
// not, the row says what each gives.
TEST(Paths, CanonicalizeSegmentsAgreesWithThePlatform) {
  struct Case {
    const wchar_t* path;
    const wchar_t* ours;
    const wchar_t* platform;   // null: the same as ours
  };
  const Case cases[] = {
      // Dots and double dots, at every place.
      {L"C:\\a\\..\\b", L"C:\\b", nullptr},
      {L"C:\\a\\.\\b", L"C:\\a\\b", nullptr},
      {L"C:\\a\\.\\.\\b", L"C:\\a\\b", nullptr},
      {L"C:\\.\\a", L"C:\\a", nullptr},
      {L"C:\\a\\b\\..\\..\\..\\c", L"C:\\c", nullptr},
      {L"C:\\..\\..\\a", L"C:\\a", nullptr},
      {L"C:\\a\\..", L"C:\\", nullptr},
      {L"C:\\a\\b\\..\\..", L"C:\\", nullptr},
      {L"C:\\a\\b\\..\\..\\", L"C:\\", nullptr},
      {L"C:\\a\\b\\..\\", L"C:\\a\\", nullptr},
      {L"C:\\a\\b\\.\\", L"C:\\a\\b\\", nullptr},
      {L"C:\\a\\.\\", L"C:\\a\\", nullptr},
      {L"C:\\a\\..\\..\\b\\", L"C:\\b\\", nullptr},
      {L"C:\\a\\.", L"C:\\a\\.", nullptr},
      {L"C:\\.", L"C:\\.", nullptr},
      {L"C:\\.\\", L"C:\\", nullptr},
      {L"C:\\in\\..\\out\\*.txt", L"C:\\out\\*.txt", nullptr},
      // Trailing dots and spaces, and other names, stay as written.
      {L"C:\\a.\\b", L"C:\\a.\\b", nullptr},
      {L"C:\\a \\b", L"C:\\a \\b", nullptr},
      {L"C:\\a\\. \\b", L"C:\\a\\. \\b", nullptr},
      {L"C:\\a\\.b", L"C:\\a\\.b", nullptr},
      {L"C:\\a b\\..\\c d. \\e", L"C:\\c d. \\e", nullptr},
      {L"C:\\a\\..\\b.\\c ", L"C:\\b.\\c ", nullptr},
      {L"C:\\a\\\\b", L"C:\\a\\\\b", nullptr},
      {L"C:/a/../b", L"C:/a/../b", nullptr},
      // Drive roots and rooted paths.
      {L"C:\\", L"C:\\", nullptr},
      {L"C:\\..", L"C:\\", nullptr},
      {L"\\", L"\\", nullptr},
      {L"\\a\\..\\..", L"\\", nullptr},
      // UNC: the server is the root.
      {L"\\\\srv\\share\\..\\x", L"\\\\srv\\x", nullptr},
      {L"\\\\srv\\..\\x", L"\\\\srv\\x", nullptr},
      {L"\\\\srv\\share\\a\\..\\..\\..", L"\\\\srv", nullptr},
      {L"\\\\srv\\s\\.\\x", L"\\\\srv\\s\\x", nullptr},
      {L"\\\\srv\\s\\", L"\\\\srv\\s\\", nullptr},
      // Extended forms.
      {L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\b", nullptr},
      {L"\\\\?\\UNC\\srv\\s\\..\\x", L"\\\\?\\UNC\\srv\\x", nullptr},
      // Where the platform's answer leaves the root or changes the kind of
      // path, ours keeps it.
      {L"\\\\?\\C:\\..", L"\\\\?\\C:\\", L"\\\\?"},
      {L"\\\\?\\C:\\a\\..", L"\\\\?\\C:\\", L"\\\\?\\C:"},
      {L"\\\\?\\C:\\a\\..\\..\\b", L"\\\\?\\C:\\b", L"\\\\?\\b"},
      {L"\\\\.\\C:\\a\\..\\b", L"\\\\.\\C:\\b", L"\\\\C:\\b"},
      {L"a\\..\\..\\b", L"..\\b", L"\\b"},
      {L"C:a\\..\\b", L"C:b", L"\\b"},
      // A name that begins with two dots is a name, not a step up.
      {L"C:\\a\\..b", L"C:\\a\\..b", L"C:b"},
      {L"C:\\a\\...\\b", L"C:\\a\\...\\b", L"C:.\\b"},
      {L"C:\\a\\.. \\b", L"C:\\a\\.. \\b", L"C: \\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    String ours(c.path);
    EXPECT_EQ(CanonicalizeSegments(ours), wcscmp(c.path, c.ours) != 0);
    EXPECT_EQ(W(ours), c.ours);
    wchar_t buffer[MAX_PATH + 2] = L"";
    ASSERT_TRUE(PathCanonicalizeW(buffer, c.path));
    EXPECT_EQ(std::wstring(buffer), c.platform ? c.platform : c.ours);
  }
}

// A long path keeps the rules of a short one: the same steps at a length
// the platform refuses, and the two-dot names of a short one are names.
TEST(Paths, CanonicalizeLongAndDottedPaths) {
  const std::wstring deep = L"C:\\" + std::wstring(300, L'd');
  struct Case { std::wstring path; std::wstring after; };
  const Case cases[] = {
      {deep + L"\\in\\..\\out\\.\\*.txt", deep + L"\\out\\*.txt"},
      {deep + L"\\a.\\b \\..\\c", deep + L"\\a.\\c"},
      {L"\\\\srv\\share\\" + std::wstring(300, L'u') + L"\\..\\x", L"\\\\srv\\share\\x"},
      {L"C:\\in\\..old\\*.txt", L"C:\\in\\..old\\*.txt"},
      {L"C:\\in\\x\\..\\...\\*.txt", L"C:\\in\\...\\*.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path.substr(0, 40)));
    String path(c.path.c_str());
    EXPECT_EQ(CanonicalizePath(path), c.path != c.after);
    EXPECT_EQ(W(path), c.after);
  }
}

// The form a file-system call is given: extended from the limit on, for
// absolute paths only, canonical first; shorter paths untouched and not
// copied.
TEST(Paths, PathForSystem) {
  auto drive = [](int length) { return L"C:\\" + std::wstring(length - 3, L'x'); };
  auto unc = [](int length) { return L"\\\\srv\\share\\" + std::wstring(length - 12, L'u'); };
  struct Case { std::wstring path; std::wstring given; };
  const Case cases[] = {
      {drive(kLongPathLimit - 1), drive(kLongPathLimit - 1)},
      {drive(kLongPathLimit), L"\\\\?\\" + drive(kLongPathLimit)},
      {drive(259), L"\\\\?\\" + drive(259)},
      {drive(260), L"\\\\?\\" + drive(260)},
      {drive(261), L"\\\\?\\" + drive(261)},
      {unc(261), L"\\\\?\\UNC" + unc(261).substr(1)},
      // Canonical first: steps taken, forward slashes turned, trailing
      // dots and spaces of the name dropped, as the system reads the path.
      {drive(300) + L"\\a\\..\\b\\.\\c", L"\\\\?\\" + drive(300) + L"\\b\\c"},
      {drive(300) + L"/a\\b. ", L"\\\\?\\" + drive(300) + L"\\a\\b"},
      // The longest path the system takes, and one past it.
      {drive(kSystemPathMax - 4), L"\\\\?\\" + drive(kSystemPathMax - 4)},
      {drive(kSystemPathMax - 3), drive(kSystemPathMax - 3)},
      // Given as they are: extended and device forms, relative paths.
      {L"\\\\?\\" + drive(300), L"\\\\?\\" + drive(300)},
      {L"\\\\.\\" + drive(300), L"\\\\.\\" + drive(300)},
      {std::wstring(300, L'r') + L"\\a.txt", std::wstring(300, L'r') + L"\\a.txt"},
      {L"C:" + std::wstring(300, L'r'), L"C:" + std::wstring(300, L'r')},
      {L"\\" + std::wstring(300, L'r'), L"\\" + std::wstring(300, L'r')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path.substr(0, 20)) + " length " + std::to_string(c.path.size()));
    String path(c.path.c_str()), storage;
    const wchar_t* given = PathForSystem(path, storage);
    EXPECT_EQ(std::wstring(given), c.given);
    // Unchanged text is the path's own, not a copy.
    EXPECT_EQ(given == path.TextW(), c.given == c.path);
  }
}
