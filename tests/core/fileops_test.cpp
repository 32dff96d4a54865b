// Same-file test, deleting files and moving files into folders, on disk.
#include <gtest/gtest.h>

#include <string>

#include "sg_core.h"
#include "sg_test_support.h"

namespace {

String S(const std::wstring& text) { return String(text.c_str()); }

std::string Content(const std::wstring& path) {
  std::string bytes;
  return ReadFileBytes(path, &bytes) ? bytes : std::string("<missing>");
}

std::wstring ShortForm(const std::wstring& path) {
  wchar_t buf[1024];
  DWORD n = GetShortPathNameW(path.c_str(), buf, 1024);
  return (n > 0 && n < 1024) ? std::wstring(buf, n) : std::wstring();
}

}  // namespace

TEST(SameFile, IdentityNotNames) {
  TempDir dir;
  std::wstring longName = dir / L"a rather long file name.txt";
  std::wstring twin = dir / L"twin.txt";
  ASSERT_TRUE(WriteFileBytes(longName, "same size"));
  ASSERT_TRUE(WriteFileBytes(twin, "SAME SIZE"));
  std::wstring shortName = ShortForm(longName);
  ASSERT_FALSE(shortName.empty());
  ASSERT_NE(shortName, longName);

  EXPECT_TRUE(SameFile(String(), String()));
  EXPECT_TRUE(SameFile(S(dir / L"nothing.txt"), S(dir / L"nothing.txt")));   // equal text
  EXPECT_TRUE(SameFile(S(longName), S(shortName)));
  EXPECT_TRUE(SameFile(S(twin), S(dir / L"TWIN.TXT")));
  EXPECT_FALSE(SameFile(S(longName), S(twin)));
  EXPECT_FALSE(SameFile(S(longName), S(dir / L"nothing.txt")));
  EXPECT_FALSE(SameFile(S(longName), String()));
}

TEST(DeleteFileAt, ReadOnlyMissingEmptyAndFolders) {
  TempDir dir;
  std::wstring ro = dir / L"ro.txt";
  ASSERT_TRUE(WriteFileBytes(ro, "x"));
  ASSERT_TRUE(SetFileAttributesW(ro.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(DeleteFileAt(S(ro)));
  EXPECT_FALSE(PathExists(ro));

  EXPECT_TRUE(DeleteFileAt(S(dir / L"missing.txt")));
  EXPECT_TRUE(DeleteFileAt(S(dir / L"no folder\\missing.txt")));

  SetLastError(0);
  EXPECT_FALSE(DeleteFileAt(String()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

  std::wstring folder = dir / L"folder";
  ASSERT_TRUE(MakeFolder(folder));
  SetLastError(0);
  EXPECT_FALSE(DeleteFileAt(S(folder)));
  EXPECT_NE(0u, GetLastError());
  EXPECT_TRUE(PathExists(folder));

  // A read-only file that cannot be deleted keeps its attribute.
  std::wstring held = dir / L"held.txt";
  ASSERT_TRUE(WriteFileBytes(held, "h"));
  ASSERT_TRUE(SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE h = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_FALSE(DeleteFileAt(S(held)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  CloseHandle(h);
  EXPECT_TRUE(GetFileAttributesW(held.c_str()) & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(MoveIntoFolder, ReplacesTargetsEvenReadOnly) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"in"));
  ASSERT_TRUE(MakeFolder(dir / L"out"));
  std::wstring source = dir / L"in\\a.txt";
  std::wstring target = dir / L"out\\a.txt";
  ASSERT_TRUE(WriteFileBytes(source, "new"));
  ASSERT_TRUE(WriteFileBytes(target, "old"));
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));

  EXPECT_TRUE(MoveIntoFolder(S(source), S(dir / L"out")));
  EXPECT_FALSE(PathExists(source));
  EXPECT_EQ("new", Content(target));

  // A trailing backslash on the folder makes no difference.
  ASSERT_TRUE(WriteFileBytes(dir / L"in\\b.txt", "b"));
  EXPECT_TRUE(MoveIntoFolder(S(dir / L"in\\b.txt"), S(dir / L"out\\")));
  EXPECT_EQ("b", Content(dir / L"out\\b.txt"));
}

TEST(MoveIntoFolder, FailuresLeaveTheSource) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"in"));
  ASSERT_TRUE(MakeFolder(dir / L"out\\a.txt"));   // a folder where the file would go
  std::wstring source = dir / L"in\\a.txt";
  ASSERT_TRUE(WriteFileBytes(source, "keep"));

  struct Case {
    const char* what;
    std::wstring source;
    std::wstring folder;
    DWORD error;   // 0: any failure code
  } cases[] = {
      {"blank source", L"  ", dir / L"out", ERROR_INVALID_PARAMETER},
      {"empty folder", source, L"", ERROR_INVALID_PARAMETER},
      {"blank folder", source, L" \t", ERROR_INVALID_PARAMETER},
      {"missing source", dir / L"in\\gone.txt", dir / L"out", ERROR_FILE_NOT_FOUND},
      {"source is a folder", dir / L"in", dir / L"out", ERROR_FILE_NOT_FOUND},
      {"missing folder", source, dir / L"nowhere", ERROR_PATH_NOT_FOUND},
      // The delete step's error, not the later one MoveFileW would give.
      {"name taken by a folder", source, dir / L"out", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_FALSE(MoveIntoFolder(S(c.source), S(c.folder)));
    DWORD error = GetLastError();
    if (c.error) {
      EXPECT_EQ(c.error, error);
    } else {
      EXPECT_NE(0u, error);
    }
    EXPECT_EQ("keep", Content(source));
  }
  EXPECT_TRUE(PathExists(dir / L"out\\a.txt"));
}

TEST(MoveIntoFolder, OwnFolderInAnyCaseDeletesNothing) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"Box"));
  std::wstring source = dir / L"Box\\Mail.txt";
  ASSERT_TRUE(WriteFileBytes(source, "mine"));
  std::wstring upper = dir.path();
  for (auto& c : upper) c = towupper(c);

  const std::wstring folders[] = {dir / L"Box", dir / L"box", upper + L"\\BOX", dir / L"Box\\"};
  for (const std::wstring& folder : folders) {
    SCOPED_TRACE(Narrow(folder));
    MoveIntoFolder(S(source), S(folder));   // the outcome is MoveFileW's
    EXPECT_EQ("mine", Content(source));
  }
  // A folder text equal to the source's own path is success without a move.
  EXPECT_TRUE(MoveIntoFolder(S(source), S(source)));
  EXPECT_EQ("mine", Content(source));
  // Through the short form of the path the names differ but the file is one.
  std::wstring shortFolder = ShortForm(dir.path());
  ASSERT_FALSE(shortFolder.empty());
  MoveIntoFolder(S(source), S(shortFolder + L"\\Box"));
  EXPECT_EQ("mine", Content(source));
}
