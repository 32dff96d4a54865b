// Same-file test, deleting files and moving files into folders, on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sg_core.h"
#include "sg_layout.h"
#include "sg_test_support.h"

namespace {

String S(const std::wstring& text) { return String(text.c_str()); }

std::string Content(const std::wstring& path) {
  std::string bytes;
  return ReadFileBytes(path, &bytes) ? bytes : std::string("<missing>");
}

// The names in a folder, sorted.
std::vector<std::wstring> Names(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// Opens a file as another program would hold it, with the given sharing.
HANDLE Hold(const std::wstring& path, DWORD sharing) {
  return CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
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

// The operations through a handle fail with the system's reason when the
// handle lacks the access they need or the file refuses them.
TEST(OpenFileOperations, FailuresGiveTheSystemsReason) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir / L"a.txt", "a"));
  ASSERT_TRUE(MakeFolder(dir / L"full"));
  ASSERT_TRUE(WriteFileBytes(dir / L"full\\inside.txt", "i"));
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE reader = CreateFileW((dir / L"a.txt").c_str(), FILE_READ_ATTRIBUTES, share, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  HANDLE folder = CreateFileW((dir / L"full").c_str(), DELETE, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, reader);
  ASSERT_NE(INVALID_HANDLE_VALUE, folder);
  ASSERT_NE(nullptr, event);
  uint32_t error = 0;
  EXPECT_FALSE(MarkOpenFileForDeletion(reader, true, error));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_ACCESS_DENIED), error);
  error = 0;
  EXPECT_FALSE(SetOpenFileBasics(event, FILE_ATTRIBUTE_HIDDEN, 0, error));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_INVALID_HANDLE), error);
  error = 0;
  EXPECT_FALSE(MarkOpenFileForDeletion(folder, true, error));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_DIR_NOT_EMPTY), error);
  CloseHandle(reader);
  CloseHandle(folder);
  CloseHandle(event);
  EXPECT_TRUE(PathExists(dir / L"a.txt"));
  EXPECT_TRUE(PathExists(dir / L"full\\inside.txt"));
}

// A cleared read-only attribute is put back on the file that had it, and
// only there: a name that now leads to another file leaves that file as it
// is (ERROR_FILE_INVALID), and a name that leads nowhere says so. The
// caller's last error stays. The cleared file is kept under another name,
// so that the other file cannot be given its identity.
TEST(ReadOnlyCleared, RestoreOnlyOnTheClearedFile) {
  TempDir dir;
  struct Case {
    const char* what;
    int change;   // 0: none, 1: the file replaced by another, 2: renamed away
    bool restored;
    uint32_t error;
  } cases[] = {
      {"the same file", 0, true, 0},
      {"another file under the name", 1, false, ERROR_FILE_INVALID},
      {"the file gone from the name", 2, false, ERROR_FILE_NOT_FOUND},
  };
  const std::wstring path = dir / L"ro.txt", other = dir / L"other.txt", away = dir / L"away.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileBytes(path, "ro"));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    ReadOnlyCleared cleared(S(path));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN), GetFileAttributesW(path.c_str()) & kept);
    if (c.change != 0) {
      ASSERT_TRUE(MoveFileW(path.c_str(), away.c_str()));
    }
    if (c.change == 1) {
      ASSERT_TRUE(WriteFileBytes(other, "other"));
      ASSERT_TRUE(MoveFileW(other.c_str(), path.c_str()));
    }
    SetLastError(ERROR_SHARING_VIOLATION);
    uint32_t error = 1;
    EXPECT_EQ(c.restored, cleared.Restore(error));
    EXPECT_EQ(c.error, error);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    const DWORD now = GetFileAttributesW(path.c_str());
    const DWORD expected[] = {kept, 0, INVALID_FILE_ATTRIBUTES};
    EXPECT_EQ(expected[c.change], c.change == 2 ? now : now & kept);
    // The cleared file, elsewhere now, stays as it was left.
    if (c.change != 0) {
      EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN), GetFileAttributesW(away.c_str()) & kept);
    }
    // Once restored, or not, nothing is left to put back.
    EXPECT_TRUE(cleared.Restore(error));
    EXPECT_EQ(0u, error);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
    SetFileAttributesW(away.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(away.c_str());
  }
}

// A work copy discarded is gone from its folder at once; one discarded
// again, or never made, has nothing to remove.
TEST(TempFile, DiscardRemovesTheCopy) {
  TempDir dir;
  TempFile copy;
  uint32_t error = 1;
  EXPECT_TRUE(copy.Discard(error));
  EXPECT_EQ(0u, error);
  ASSERT_TRUE(copy.Create(S(dir.path()), error));
  ASSERT_EQ(1u, Names(dir.path()).size());
  EXPECT_EQ(std::wstring(copy.Name().TextW()), Names(dir.path())[0]);
  error = 1;
  EXPECT_TRUE(copy.Discard(error));
  EXPECT_EQ(0u, error);
  EXPECT_EQ(0u, Names(dir.path()).size());
  EXPECT_TRUE(copy.Discard(error));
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

// A replace that fails leaves the old file of the move folder as it was,
// read-only attribute included, and the source where it was.
TEST(MoveIntoFolder, FailedReplaceKeepsTheOldFile) {
  struct Case {
    const char* what;
    bool holdSource;   // else the old file is held
    DWORD error;
  } cases[] = {
      {"source held without sharing", true, ERROR_SHARING_VIOLATION},
      {"old file held without sharing", false, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_TRUE(MakeFolder(dir / L"in"));
    ASSERT_TRUE(MakeFolder(dir / L"out"));
    std::wstring source = dir / L"in\\a.txt";
    std::wstring old = dir / L"out\\a.txt";
    ASSERT_TRUE(WriteFileBytes(source, "new"));
    ASSERT_TRUE(WriteFileBytes(old, "old"));
    HANDLE held = Hold(c.holdSource ? source : old, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    if (c.holdSource) {
      ASSERT_TRUE(SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    SetLastError(0);
    EXPECT_FALSE(MoveIntoFolder(S(source), S(dir / L"out")));
    EXPECT_EQ(c.error, GetLastError());
    CloseHandle(held);
    EXPECT_EQ("new", Content(source));
    EXPECT_EQ("old", Content(old));
    EXPECT_EQ(c.holdSource, (GetFileAttributesW(old.c_str()) & FILE_ATTRIBUTE_READONLY) != 0);
    EXPECT_EQ(std::vector<std::wstring>{L"a.txt"}, Names(dir / L"out"));
    SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// Into a folder on another volume (a memory file system of the host, where a
// rename cannot go): the file arrives whole and replaces an old one; when the
// source cannot be read, or cannot be removed once copied, the copy goes
// again, the old file is back under its name, and nothing else is left in
// the folder.
TEST(MoveIntoFolder, AcrossVolumesLeavesNoPartialCopy) {
  OtherVolume volume;
  if (volume.path().empty()) GTEST_SKIP() << "no second volume here";
  const std::wstring& other = volume.path();
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"in"));

  struct Case {
    const char* what;
    bool old;           // an old file of the name is in the folder
    bool holdSource;    // the source is held by another program ...
    DWORD sharing;      // ... with this sharing
  } cases[] = {
      {"moved, replacing a read-only old file", true, false, 0},
      {"source cannot be read, old file there", true, true, 0},
      {"source cannot be removed, old file there", true, true, FILE_SHARE_READ},
      {"source cannot be removed, no old file", false, true, FILE_SHARE_READ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring source = dir / L"in\\a.txt";
    std::wstring target = other + L"\\a.txt";
    ASSERT_TRUE(WriteFileBytes(source, "new"));
    if (c.old) {
      ASSERT_TRUE(WriteFileBytes(target, "old"));
      ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    HANDLE held = c.holdSource ? Hold(source, c.sharing) : INVALID_HANDLE_VALUE;
    SetLastError(0);
    bool moved = MoveIntoFolder(S(source), S(other));
    DWORD error = GetLastError();
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    if (c.holdSource) {
      EXPECT_FALSE(moved);
      EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), error);
      EXPECT_EQ("new", Content(source));
      EXPECT_EQ(c.old ? "old" : "<missing>", Content(target));
      std::vector<std::wstring> left;
      if (c.old) left.push_back(L"a.txt");
      EXPECT_EQ(left, Names(other));
    } else {
      EXPECT_TRUE(moved);
      EXPECT_FALSE(PathExists(source));
      EXPECT_EQ("new", Content(target));
      EXPECT_EQ(std::vector<std::wstring>{L"a.txt"}, Names(other));
    }
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(target.c_str());
    DeleteFileW(source.c_str());
  }
}

// Across volumes the copy is read in parts whose size depends on the
// file's: every size around a page and around a part arrives byte for
// byte, with the source's last-write time.
TEST(MoveIntoFolder, AcrossVolumesCopiesEverySizeWhole) {
  OtherVolume volume;
  if (volume.path().empty()) GTEST_SKIP() << "no second volume here";
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"in"));
  const size_t part = 1 << 20;
  for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097},
                      size_t{65536}, part - 1, part, part + 1, 2 * part + 4096 + 3}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    std::wstring source = dir / L"in\\a.bin";
    std::wstring target = volume.path() + L"\\a.bin";
    if (size > 0) {
      ASSERT_TRUE(WriteFileBytes(source, bytes));
    }
    FILETIME written = {0x12345678u, 0x01D00000u};
    HANDLE set = CreateFileW(source.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, set);
    ASSERT_TRUE(SetFileTime(set, nullptr, nullptr, &written));
    CloseHandle(set);
    ASSERT_TRUE(MoveIntoFolder(S(source), S(volume.path())));
    EXPECT_FALSE(PathExists(source));
    EXPECT_TRUE(Content(target) == bytes) << Content(target).size() << " bytes arrived";
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(written.dwLowDateTime, data.ftLastWriteTime.dwLowDateTime);
    EXPECT_EQ(written.dwHighDateTime, data.ftLastWriteTime.dwHighDateTime);
    EXPECT_EQ(std::vector<std::wstring>{L"a.bin"}, Names(volume.path()));
    DeleteFileW(target.c_str());
  }
}
