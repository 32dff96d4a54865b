// File tests on real folders and files.
#include <gtest/gtest.h>

#include <string>

#include "sg_fileid.h"
#include "sg_filetests.h"
#include "sg_test_support.h"
#include "sg_win.h"

namespace {

std::wstring W(const String& s) { return std::wstring(s.TextW(), s.CountW()); }

std::wstring SystemCurrentFolder() {
  wchar_t buffer[MAX_PATH * 4];
  DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, buffer);
  return std::wstring(buffer, n);
}

}  // namespace

TEST(FileTests, CurrentAndProgramFolder) {
  EXPECT_EQ(W(CurrentFolder()), SystemCurrentFolder());
  EXPECT_FALSE(CurrentFolder().IsEmpty());
  EXPECT_EQ(W(ProgramFolder()), BinFolder());
}

TEST(FileTests, ProgramFolderOfAnyLength) {
  // The first request has room for 1,024 characters; program paths one short
  // of that, exactly that, one more and far longer. Wine cannot start a
  // program from a path beyond MAX_PATH, so the driver gives its own loader
  // record (what GetModuleFileNameW reads) a full name of the length asked.
  for (int length : {1023, 1024, 1025, 5000, 32000}) {
    SCOPED_TRACE(length);
    ChildResult r = RunChild(BinPath(L"fileset_probe_driver.exe"),
                             L"programfolder " + std::to_wstring(length));
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out, "C:\\" + std::string(length - 9, 'd'));
  }
  // Without a made-up name: the driver's own folder.
  ChildResult r = RunChild(BinPath(L"fileset_probe_driver.exe"), L"programfolder");
  EXPECT_EQ(r.out, Narrow(BinFolder()));
}

TEST(FileTests, CurrentFolderLongerThanTheFirstBuffer) {
  // The first request has room for 99 characters; folders of 98, 99 and 100
  // characters sit on both sides of that. Run in a child: it changes the
  // current folder.
  TempDir dir;
  for (int length : {98, 99, 100, 180}) {
    std::wstring folder = dir.path() + L"\\";
    while (static_cast<int>(folder.size()) < length) folder += L'x';
    folder.resize(length);
    ASSERT_TRUE(MakeFolder(folder)) << Narrow(folder);
    ChildOptions options;
    options.currentFolder = folder;
    ChildResult r =
        RunChild(BinPath(L"fileset_probe_driver.exe"), L"folderexists .", options);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out, "1\n" + Narrow(folder)) << length;
  }
}

TEST(FileTests, FolderExists) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"sub"));
  ASSERT_TRUE(WriteFileBytes(dir / L"file.txt", "x"));
  std::wstring before = SystemCurrentFolder();

  struct Case { std::wstring path; bool exists; };
  const Case cases[] = {
      {dir.path(), true},
      {dir / L"sub", true},
      {dir / L"sub\\", true},
      {dir / L"file.txt", false},
      {dir / L"missing", false},
      {dir / L"missing\\deeper", false},
      {L"", false},
      {L" \t", false},
      {L"C:\\", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    EXPECT_EQ(FolderExists(c.path.c_str()), c.exists);
    // The test leaves the current folder where it was.
    EXPECT_EQ(SystemCurrentFolder(), before);
  }
  EXPECT_FALSE(FolderExists(static_cast<const wchar_t*>(nullptr)));
  EXPECT_TRUE(FolderExists(String((dir / L"sub").c_str())));

  // A folder whose path is longer than MAX_PATH.
  std::wstring deep = dir.path();
  while (deep.size() <= MAX_PATH) deep += L"\\" + std::wstring(100, L'd');
  ASSERT_TRUE(MakeFolder(deep));
  EXPECT_TRUE(FolderExists(deep.c_str()));
  EXPECT_FALSE(FolderExists((deep + L"\\missing").c_str()));
}

// Resolves a relative name over and over until told to stop; counts the
// answers that do not lie in the current folder of the start.
struct Resolver {
  std::wstring expected;
  volatile LONG stop = 0;
  LONG wrong = 0;
  static DWORD WINAPI Run(void* self) {
    auto* r = static_cast<Resolver*>(self);
    wchar_t buffer[MAX_PATH * 4];
    while (!r->stop) {
      DWORD n = GetFullPathNameW(L"name.txt", MAX_PATH * 4, buffer, nullptr);
      if (std::wstring(buffer, n) != r->expected) InterlockedIncrement(&r->wrong);
    }
    return 0;
  }
};

TEST(FileTests, FolderExistsLeavesTheCurrentFolderAlone) {
  // Another thread resolves a relative name while folders are tested: it
  // must never see another current folder, not even for a moment.
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"there"));
  Resolver resolver;
  resolver.expected = SystemCurrentFolder() + L"\\name.txt";
  HANDLE thread = CreateThread(nullptr, 0, Resolver::Run, &resolver, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(FolderExists((dir / L"there").c_str()));
  resolver.stop = 1;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(resolver.wrong, 0);
}

TEST(FileTests, FolderThatCannotBeEnteredStillExists) {
  // As root under Wine no folder denies access; a folder held open by
  // another handle that shares nothing cannot be entered either (sharing
  // violation), and it exists all the same.
  TempDir dir;
  std::wstring locked = dir / L"locked";
  ASSERT_TRUE(MakeFolder(locked));
  HANDLE h = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_FALSE(SetCurrentDirectoryW(locked.c_str()));
  DWORD error = GetLastError();
  ASSERT_TRUE(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) << error;
  EXPECT_TRUE(FolderExists(locked.c_str()));
  CloseHandle(h);
}

TEST(FileTests, FileExists) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / L"sub"));
  ASSERT_TRUE(WriteFileBytes(dir / L"a.txt", "x"));
  ASSERT_TRUE(WriteFileBytes(dir / L"sub\\b.doc", "x"));
  struct Case { std::wstring path; bool exists; };
  const Case cases[] = {
      {dir / L"a.txt", true},
      {dir / L"A.TXT", true},
      {dir / L"sub", false},
      {dir / L"sub\\", false},
      {dir / L"missing.txt", false},
      {dir / L"sub\\*.doc", true},
      {dir / L"sub\\*.txt", false},
      {dir / L"*.txt", true},
      {dir / L"s*", false},   // the first match is the folder
      {L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    EXPECT_EQ(FileExists(c.path.c_str()), c.exists);
  }
  EXPECT_FALSE(FileExists(static_cast<const wchar_t*>(nullptr)));
}

TEST(FileTests, DriveExists) {
  EXPECT_TRUE(DriveExists(L'C'));
  EXPECT_TRUE(DriveExists(L'c'));
  EXPECT_TRUE(DriveExists(L'Z'));
  // Find a letter with no drive behind it.
  wchar_t unused = 0;
  DWORD drives = GetLogicalDrives();
  for (int i = 25; i >= 0 && !unused; --i) {
    if (!(drives & (1u << i))) unused = static_cast<wchar_t>(L'A' + i);
  }
  ASSERT_NE(unused, 0);
  EXPECT_FALSE(DriveExists(unused));
  for (wchar_t c : {L'1', L':', L'\\', L' ', L'\0', static_cast<wchar_t>(0x00C4),
                    static_cast<wchar_t>(L'C' + 0x100)}) {
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_FALSE(DriveExists(c));
  }
}

TEST(FileTests, IsReadOnly) {
  TempDir dir;
  std::wstring file = dir / L"ro.txt";
  ASSERT_TRUE(WriteFileBytes(file, "x"));
  EXPECT_FALSE(IsReadOnly(file.c_str()));
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(IsReadOnly(file.c_str()));
  EXPECT_TRUE(IsReadOnly(String(file.c_str())));
  EXPECT_FALSE(IsReadOnly((dir / L"missing").c_str()));
  EXPECT_FALSE(IsReadOnly(L""));
  EXPECT_FALSE(IsReadOnly(static_cast<const wchar_t*>(nullptr)));
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
}

TEST(FileTests, ShortPath) {
  TempDir dir;
  std::wstring longName = dir / L"a rather long file name.text";
  ASSERT_TRUE(WriteFileBytes(longName, "x"));
  std::wstring s = W(ShortPath(longName.c_str()));
  wchar_t expected[MAX_PATH];
  DWORD n = GetShortPathNameW(longName.c_str(), expected, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(s, std::wstring(expected, n));
  EXPECT_NE(s, longName);
  EXPECT_EQ(s.find(L' '), std::wstring::npos);

  // A path that does not exist comes back as it is.
  std::wstring missing = dir / L"no such folder\\no such file.text";
  EXPECT_EQ(W(ShortPath(missing.c_str())), missing);
  EXPECT_TRUE(ShortPath(L"").IsEmpty());
  EXPECT_TRUE(ShortPath(static_cast<const wchar_t*>(nullptr)).IsEmpty());

  // Longer than the smallest buffer (260): the buffer is twice the length.
  std::wstring deep = dir.path();
  while (deep.size() < 300) deep += L"\\a long folder name";
  ASSERT_TRUE(MakeFolder(deep));
  std::wstring shortDeep = W(ShortPath(deep.c_str()));
  EXPECT_FALSE(shortDeep.empty());
  EXPECT_LT(shortDeep.size(), deep.size());
  // Asked in the extended form, given back in the form it was named by.
  EXPECT_EQ(shortDeep.substr(0, 3), deep.substr(0, 3));
  EXPECT_EQ(GetFileAttributesW(shortDeep.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST(FileTests, FileIdOfNamesTheObjectNotThePath) {
  TempDir dir;
  const std::wstring folder = dir / L"Some Folder";
  const std::wstring file = folder + L"\\data.txt";
  ASSERT_TRUE(MakeFolder(folder));
  ASSERT_TRUE(WriteFileBytes(file, "x"));
  ASSERT_TRUE(WriteFileBytes(folder + L"\\other.txt", "x"));

  FileId id, again;
  uint32_t error = 0;
  ASSERT_TRUE(FileIdOf(file.c_str(), id, error));
  // Other spellings of the same path, and a second name of the same file.
  ASSERT_TRUE(CreateHardLinkW((folder + L"\\second.txt").c_str(), file.c_str(), nullptr));
  for (const std::wstring& path :
       {folder + L"\\.\\DATA.TXT", dir / L"some folder\\..\\Some Folder\\data.txt",
        folder + L"\\second.txt"}) {
    SCOPED_TRACE(Narrow(path));
    ASSERT_TRUE(FileIdOf(String(path.c_str()), again, error));
    EXPECT_TRUE(again == id);
  }
  ASSERT_TRUE(FileIdOf((folder + L"\\other.txt").c_str(), again, error));
  EXPECT_TRUE(again != id);

  // Folders answer, with or without a trailing backslash, and differ from
  // their files.
  FileId f1, f2;
  ASSERT_TRUE(FileIdOf(folder.c_str(), f1, error));
  ASSERT_TRUE(FileIdOf((folder + L"\\").c_str(), f2, error));
  EXPECT_TRUE(f1 == f2);
  EXPECT_TRUE(f1 != id);

  // A file held open without any sharing still answers.
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FileIdOf(file.c_str(), again, error));
  EXPECT_TRUE(again == id);
  CloseHandle(held);

  // Failures give the system's reason through error.
  EXPECT_FALSE(FileIdOf((folder + L"\\missing.txt").c_str(), again, error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(FileIdOf((dir / L"missing\\x.txt").c_str(), again, error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(FileIdOf(L"", again, error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
  error = 0;
  EXPECT_FALSE(FileIdOf(static_cast<const wchar_t*>(nullptr), again, error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
}
