// The directory walker on real folders: the file finder, LookUpFile and
// FindFiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sg_vector.h"

#include "sg_syserr.h"
#include "sg_test_support.h"
#include "sg_walker.h"
#include "sg_win.h"

#include <winioctl.h>

namespace {

using Names = std::vector<std::wstring>;

std::wstring W(const String& s) { return std::wstring(s.TextW(), s.CountW()); }

Names NamesOf(const Vector<FileInfoW>& records) {
  Names names;
  for (int i = 0; i < records.Count(); ++i) names.push_back(W(records.Get(i)->name));
  return names;
}

Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The system's own enumeration of a pattern, in its order: names of files
// (wantFolders false) or of folders other than "." and "..".
Names RawEntries(const std::wstring& pattern, bool wantFolders) {
  Names names;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = data.cFileName;
    bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (name == L"." || name == L"..") continue;
    if (folder == wantFolders) names.push_back(name);
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return names;
}

// What a depth-first walk must give, built from the system's enumeration
// order: a folder's matching files, then each subfolder (names without a
// semicolon) in turn.
void ExpectedWalk(const std::wstring& folder, const std::wstring& name, Names& out) {
  for (const std::wstring& file : RawEntries(folder + L"\\" + name, false)) {
    if (file.find(L';') == std::wstring::npos) out.push_back(folder + L"\\" + file);
  }
  for (const std::wstring& sub : RawEntries(folder + L"\\*.*", true)) {
    if (sub.find(L';') == std::wstring::npos) ExpectedWalk(folder + L"\\" + sub, name, out);
  }
}

bool Touch(const std::wstring& path, const std::string& bytes = "x") {
  return WriteFileBytes(path, bytes);
}

// in\  a.txt b.doc h.txt(hidden, system) .dot.txt desktop.ini thumbs.db
//      semi;colon.txt  dir.txt\a.txt  sub1\a.txt  sub1\deep\a.txt c.txt
//      sub2\only.txt a.txt  semi;dir\a.txt
// out\ x.txt
class WalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    in_ = dir_ / L"in";
    for (const wchar_t* f : {L"in\\dir.txt", L"in\\sub1\\deep", L"in\\sub2", L"in\\semi;dir",
                             L"out"}) {
      ASSERT_TRUE(MakeFolder(dir_ / f));
    }
    for (const wchar_t* f : {L"in\\a.txt", L"in\\b.doc", L"in\\h.txt", L"in\\.dot.txt",
                             L"in\\desktop.ini", L"in\\thumbs.db", L"in\\semi;colon.txt",
                             L"in\\dir.txt\\a.txt", L"in\\sub1\\a.txt", L"in\\sub1\\deep\\a.txt",
                             L"in\\sub1\\deep\\c.txt", L"in\\sub2\\only.txt", L"in\\sub2\\a.txt",
                             L"in\\semi;dir\\a.txt", L"out\\x.txt"}) {
      ASSERT_TRUE(Touch(dir_ / f));
    }
    ASSERT_TRUE(SetFileAttributesW((dir_ / L"in\\h.txt").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  }

  std::wstring P(const std::wstring& relative) { return dir_ / relative; }

  Names Find(const std::wstring& pattern, int options) {
    Vector<FileInfoW> records;
    FindFiles(String(pattern.c_str()), records, options);
    return NamesOf(records);
  }

  TempDir dir_;
  std::wstring in_;
};

}  // namespace

TEST_F(WalkerTest, FinderSkipsNavigationAndUnusableNames) {
  FileFinder finder;
  FileInfoW record;
  Names seen;
  bool found = finder.FindFirst((in_ + L"\\*").c_str(), &record);
  EXPECT_TRUE(finder.IsSearching());
  while (found) {
    seen.push_back(W(record.name));
    found = finder.FindNext(&record);
  }
  EXPECT_FALSE(finder.IsSearching());
  EXPECT_FALSE(finder.FindNext(&record));   // idle: nothing more
  // Folders are listed by the finder itself; "." and ".." and names with a
  // semicolon are not.
  EXPECT_EQ(Sorted(seen), Sorted({L".dot.txt", L"a.txt", L"b.doc", L"desktop.ini", L"dir.txt",
                                  L"h.txt", L"sub1", L"sub2", L"thumbs.db"}));
  finder.Close();
  finder.Close();
}

TEST_F(WalkerTest, FinderFailuresAndRestart) {
  FileFinder finder;
  FileInfoW record;
  SetLastError(0);
  EXPECT_FALSE(finder.FindFirst(P(L"missing\\*.txt").c_str(), &record));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(finder.IsSearching());
  EXPECT_FALSE(finder.FindFirst(P(L"in\\*.none").c_str(), &record));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(record.name.IsEmpty());
  EXPECT_FALSE(finder.FindFirst(nullptr, nullptr));

  // A new search replaces a running one; the record may be absent.
  ASSERT_TRUE(finder.FindFirst(P(L"in\\*.txt").c_str(), nullptr));
  ASSERT_TRUE(finder.FindFirst(P(L"out\\*").c_str(), &record));
  EXPECT_EQ(W(record.name), L"x.txt");
  EXPECT_FALSE(finder.FindNext(&record));

  // One trailing backslash is removed: the pattern names the folder itself.
  ASSERT_TRUE(finder.FindFirst((in_ + L"\\").c_str(), &record));
  EXPECT_EQ(W(record.name), L"in");
  EXPECT_TRUE(record.IsFolder());
}

TEST_F(WalkerTest, LookUpFileDescribesFirstMatch) {
  FileInfoW record;
  ASSERT_TRUE(LookUpFile(P(L"in\\*.doc").c_str(), record));
  EXPECT_EQ(W(record.name), L"b.doc");
  EXPECT_FALSE(record.IsFolder());
  EXPECT_EQ(record.size, 1u);

  // A wildcard answers for the first acceptable entry the system delivers,
  // file or folder.
  FileInfoW first;
  ASSERT_TRUE(LookUpFile(String(P(L"in\\*.txt").c_str()), first));
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(P(L"in\\*.txt").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  while (wcschr(data.cFileName, L';')) ASSERT_TRUE(FindNextFileW(h, &data));
  FindClose(h);
  EXPECT_EQ(W(first.name), data.cFileName);

  FileInfoW none;
  EXPECT_FALSE(LookUpFile(P(L"in\\nothing.txt").c_str(), none));
  EXPECT_FALSE(LookUpFile(P(L"in\\semi;colon.txt").c_str(), none));
}

TEST_F(WalkerTest, RecordFieldsFromTheSystem) {
  // A sparse file larger than 4 GiB shows the high half of the size.
  std::wstring big = P(L"big.bin");
  HANDLE h = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size;
  size.QuadPart = 5LL << 30;
  DWORD ignored = 0;
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  // Known times, as UTC.
  SYSTEMTIME write = {2001, 2, 0, 3, 4, 5, 6, 0};
  SYSTEMTIME access = {2002, 12, 0, 31, 23, 59, 58, 0};
  FILETIME writeTime, accessTime;
  ASSERT_TRUE(SystemTimeToFileTime(&write, &writeTime));
  ASSERT_TRUE(SystemTimeToFileTime(&access, &accessTime));
  ASSERT_TRUE(SetFileTime(h, nullptr, &accessTime, &writeTime));
  CloseHandle(h);

  FileInfoW record;
  ASSERT_TRUE(LookUpFile(big.c_str(), record));
  EXPECT_EQ(record.size, 5ull << 30);
  EXPECT_EQ(record.attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  const TimeStamp& w = record.lastWrite;
  EXPECT_EQ((std::vector<int>{w.year, w.month, w.day, w.hour, w.minute, w.second}),
            (std::vector<int>{2001, 2, 3, 4, 5, 6}));
  const TimeStamp& a = record.lastAccess;
  EXPECT_EQ((std::vector<int>{a.year, a.month, a.day, a.hour, a.minute, a.second}),
            (std::vector<int>{2002, 12, 31, 23, 59, 58}));
  EXPECT_NE(record.creation.month, 0);
  EXPECT_NE(record.creation.hour, -1);

  // Hidden and system files are described like others.
  FileInfoW hidden;
  ASSERT_TRUE(LookUpFile(P(L"in\\h.txt").c_str(), hidden));
  EXPECT_EQ(hidden.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            static_cast<uint32_t>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

  // A new record is unset; a copy owns its own texts.
  FileInfoW fresh;
  EXPECT_EQ(fresh.attributes, 0u);
  EXPECT_EQ(fresh.size, 0u);
  EXPECT_EQ(fresh.lastWrite.month, 0);
  EXPECT_EQ(fresh.creation.hour, -1);
  FileInfoW copy = record;
  copy.name.AssignW(L"other");
  EXPECT_EQ(W(record.name), L"big.bin");
  EXPECT_EQ(copy.size, record.size);
  EXPECT_NE(copy.name.Text(), record.name.Text());
}

TEST_F(WalkerTest, OneFolderInEnumerationOrder) {
  Names got = Find(in_ + L"\\*.txt", 0);
  Names expected;
  for (const std::wstring& f : RawEntries(in_ + L"\\*.txt", false)) {
    if (f.find(L';') == std::wstring::npos) expected.push_back(in_ + L"\\" + f);
  }
  EXPECT_EQ(got, expected);
  // The folder dir.txt matches the pattern but is never listed; hidden and
  // dot files are; the name with a semicolon is not.
  EXPECT_EQ(Sorted(got), Sorted({in_ + L"\\.dot.txt", in_ + L"\\a.txt", in_ + L"\\h.txt"}));

  EXPECT_EQ(Sorted(Find(in_ + L"\\*", 0)),
            Sorted({in_ + L"\\.dot.txt", in_ + L"\\a.txt", in_ + L"\\b.doc",
                    in_ + L"\\desktop.ini", in_ + L"\\h.txt", in_ + L"\\thumbs.db"}));
}

TEST_F(WalkerTest, RecursionIsDepthFirstWithFilesBeforeSubfolders) {
  Names got = Find(in_ + L"\\*.txt", FindFilesOptions::Recurse);
  Names expected;
  ExpectedWalk(in_, L"*.txt", expected);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(Sorted(got),
            Sorted({in_ + L"\\.dot.txt", in_ + L"\\a.txt", in_ + L"\\h.txt",
                    in_ + L"\\dir.txt\\a.txt", in_ + L"\\sub1\\a.txt",
                    in_ + L"\\sub1\\deep\\a.txt", in_ + L"\\sub1\\deep\\c.txt",
                    in_ + L"\\sub2\\only.txt", in_ + L"\\sub2\\a.txt"}));
  // Files of a folder come before anything of its subfolders.
  auto at = [&](const std::wstring& p) { return std::find(got.begin(), got.end(), p) - got.begin(); };
  EXPECT_LT(at(in_ + L"\\sub1\\a.txt"), at(in_ + L"\\sub1\\deep\\a.txt"));
  EXPECT_LT(at(in_ + L"\\sub1\\a.txt"), at(in_ + L"\\sub1\\deep\\c.txt"));

  // A name searched in every folder, even where the top folder has none.
  EXPECT_EQ(Find(in_ + L"\\only.txt", FindFilesOptions::Recurse),
            Names{in_ + L"\\sub2\\only.txt"});
}

TEST_F(WalkerTest, SlashSEndingAsksForRecursion) {
  Names expected;
  ExpectedWalk(in_, L"c.txt", expected);
  ASSERT_EQ(expected, Names{in_ + L"\\sub1\\deep\\c.txt"});
  EXPECT_EQ(Find(in_ + L"\\c.txt /S", 0), expected);
  EXPECT_EQ(Find(in_ + L"\\c.txt /s", 0), expected);
  EXPECT_TRUE(Find(in_ + L"\\c.txt", 0).empty());
}

TEST_F(WalkerTest, PatternsAreCanonicalizedAndFoldersIgnored) {
  EXPECT_EQ(Find(in_ + L"\\..\\out\\*.txt", 0), Names{P(L"out\\x.txt")});
  EXPECT_EQ(Find(in_ + L"\\.\\sub2\\.\\only.txt", 0), Names{in_ + L"\\sub2\\only.txt"});
  // A pattern naming a folder finds the folder's own entry, which is not a file.
  EXPECT_TRUE(Find(in_, 0).empty());
  EXPECT_TRUE(Find(in_ + L"\\", 0).empty());
  EXPECT_TRUE(Find(P(L"missing\\*.txt"), FindFilesOptions::Recurse).empty());
  EXPECT_TRUE(Find(L"", 0).empty());
}

TEST_F(WalkerTest, KeepListAppends) {
  Vector<FileInfoW> records;
  FindFiles(String(P(L"out\\*.txt").c_str()), records, 0);
  FindFiles(String(P(L"out\\*.txt").c_str()), records, FindFilesOptions::KeepList);
  EXPECT_EQ(NamesOf(records), (Names{P(L"out\\x.txt"), P(L"out\\x.txt")}));
  FindFiles(String(P(L"in\\*.doc").c_str()), records, 0);
  EXPECT_EQ(NamesOf(records), Names{P(L"in\\b.doc")});
  FindFiles(String(P(L"in\\*.none").c_str()), records, 0);
  EXPECT_EQ(records.Count(), 0);
}

TEST_F(WalkerTest, BarePatternSearchesTheCurrentFolder) {
  ChildOptions options;
  options.currentFolder = in_;
  ChildResult r = RunChild(BinPath(L"fileset_probe_driver.exe"), L"find *.doc", options);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.out, "b.doc\n");
  r = RunChild(BinPath(L"fileset_probe_driver.exe"), L"find sub2\\only.txt", options);
  EXPECT_EQ(r.out, "sub2\\only.txt\n");
  r = RunChild(BinPath(L"fileset_probe_driver.exe"), L"find c.txt 2", options);
  EXPECT_EQ(r.out, "sub1\\deep\\c.txt\n");
}

namespace {

// What a walk tells its sink, each as one line: "found <path>" (with
// " named" for a file the pattern names as typed), "passed <path> <why>" and
// "not entered <pattern> <why>".
struct TellingSink final : FileSink {
  Names told;
  static const wchar_t* Why(PassedOverReason why) {
    switch (why) {
      case PassedOverReason::kSemicolon: return L"semicolon";
      case PassedOverReason::kUnusableName: return L"unusable";
      case PassedOverReason::kLink: return L"link";
    }
    return L"?";
  }
  std::wstring PathOf(const String& folder, const WIN32_FIND_DATAW& data) {
    String path;
    JoinFoundPath(path, folder, data.cFileName);
    return W(path);
  }
  void Found(const String& folder, const WIN32_FIND_DATAW& data, bool named) override {
    told.push_back(L"found " + PathOf(folder, data) + (named ? L" named" : L""));
  }
  void PassedOver(const String& folder, const WIN32_FIND_DATAW& data,
                  PassedOverReason why) override {
    told.push_back(L"passed " + PathOf(folder, data) + L" " + Why(why));
  }
  void NotEntered(const String& pattern, PassedOverReason why) override {
    told.push_back(L"not entered " + W(pattern) + L" " + Why(why));
  }
};

Names Tell(const std::wstring& pattern) {
  TellingSink sink;
  FindFiles(String(pattern.c_str()), sink, 0, nullptr);
  return Sorted(sink.told);
}

// Makes a file (or, with folder set, a folder holding inner.txt) under a
// name that Windows cannot hold, as a Unix folder can.
bool MakeOnUnixSide(const std::wstring& folder, const std::wstring& name, bool isFolder) {
  const std::wstring made = folder + L"\\made";
  if (isFolder ? !MakeFolder(made) || !WriteFileBytes(made + L"\\inner.txt", "x")
               : !WriteFileBytes(made, "x"))
    return false;
  return RenameOnUnixSide(made, folder, name);
}

}  // namespace

// Links met while walking lead wherever their maker wanted: a folder link
// below the pattern's folder is never entered, a file link that a pattern
// matches never reaches Found as the user's own file, and each is told to
// the sink. What the user typed is used as typed: a pattern whose own folder
// is a link, and a file link named without wildcards.
TEST_F(WalkerTest, LinksMetWhileWalkingAreNeverFollowed) {
  // t\f.txt  t\sub\g.txt  t\sub\up -> ..  t\side -> ../out (x.txt)
  // t\flink.txt -> ../out/x.txt  t\sub\flink.txt -> ../../out/x.txt
  std::wstring t = P(L"t");
  ASSERT_TRUE(MakeFolder(t + L"\\sub"));
  ASSERT_TRUE(Touch(t + L"\\f.txt"));
  ASSERT_TRUE(Touch(t + L"\\sub\\g.txt"));
  UnixLink up(L"..", t + L"\\sub\\up");
  if (!up.Made()) GTEST_SKIP() << "no symbolic links here";
  UnixLink side(L"../out", t + L"\\side");
  UnixLink file(L"../out/x.txt", t + L"\\flink.txt");
  UnixLink deeper(L"../../out/x.txt", t + L"\\sub\\flink.txt");
  ASSERT_TRUE(side.Made() && file.Made() && deeper.Made());
  // The listing shows a file link as a link on Windows; under Wine it lists
  // as the file it leads to, and only the hand-over can tell.
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((t + L"\\flink.txt").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FindClose(h);
  const bool listed = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  auto walked = [&](const std::wstring& path) {
    return listed ? L"passed " + path + L" link" : L"found " + path;
  };

  EXPECT_EQ(Tell(t + L"\\*.txt /s"),
            Sorted({L"found " + t + L"\\f.txt", walked(t + L"\\flink.txt"),
                    L"found " + t + L"\\sub\\g.txt", walked(t + L"\\sub\\flink.txt"),
                    L"not entered " + t + L"\\side\\*.txt link",
                    L"not entered " + t + L"\\sub\\up\\*.txt link"}));
  // Without " /s" no folder is looked at.
  EXPECT_EQ(Tell(t + L"\\*"), Sorted({L"found " + t + L"\\f.txt", walked(t + L"\\flink.txt")}));
  // A name without wildcards names the file in the pattern's own folder
  // only; below it, the same name is met while walking.
  EXPECT_EQ(Tell(t + L"\\flink.txt /s"),
            Sorted({L"found " + t + L"\\flink.txt named", walked(t + L"\\sub\\flink.txt"),
                    L"not entered " + t + L"\\side\\flink.txt link",
                    L"not entered " + t + L"\\sub\\up\\flink.txt link"}));
  // The pattern's own folder is searched although it is a link.
  EXPECT_EQ(Tell(t + L"\\side\\*.txt /s"), Names{L"found " + t + L"\\side\\x.txt"});
  EXPECT_EQ(Tell(t + L"\\sub\\up\\f.txt"), Names{L"found " + t + L"\\sub\\up\\f.txt named"});
}

// Names that a Unix folder or a file share can hold and Windows cannot are
// told to the sink, never found; a folder of such a name is not entered.
TEST_F(WalkerTest, NamesWindowsCannotHoldAreToldNotDropped) {
  std::wstring u = P(L"u");
  ASSERT_TRUE(MakeFolder(u));
  ASSERT_TRUE(Touch(u + L"\\ok.txt"));
  const std::wstring names[] = {L"st*r.txt", L"q?.txt", L"a<b>.txt", L"p|.txt", L"back\\slash.txt"};
  for (const std::wstring& name : names) {
    if (!MakeOnUnixSide(u, name, false)) GTEST_SKIP() << "no Unix side here";
  }
  ASSERT_TRUE(MakeOnUnixSide(u, L"d*ir", true));
  ASSERT_TRUE(MakeOnUnixSide(u, L"semi;\\\"q.txt", false));   // a semicolon and a quote
  Names expected = {L"found " + u + L"\\ok.txt", L"passed " + u + L"\\semi;\"q.txt unusable",
                    L"not entered " + u + L"\\d*ir\\*.txt unusable"};
  for (const std::wstring& name : names) expected.push_back(L"passed " + u + L"\\" + name + L" unusable");
  EXPECT_EQ(Tell(u + L"\\*.txt /s"), Sorted(expected));
}

namespace {

// Collects the paths a walk hands over.
struct PathSink final : FileSink {
  Names paths;
  void Found(const String& folder, const WIN32_FIND_DATAW& data, bool) override {
    String path;
    JoinFoundPath(path, folder, data.cFileName);
    paths.push_back(W(path));
  }
};

Names Walk(const std::wstring& pattern, const ExcludedFolder* excluded) {
  PathSink sink;
  FindFiles(String(pattern.c_str()), sink, FindFilesOptions::Recurse, excluded);
  return sink.paths;
}

}  // namespace

TEST_F(WalkerTest, AnExcludedFolderIsNotEnteredByAnyPath) {
  // in\sent\s.txt, reached by its own name, through a link and in its short
  // or other-case spelling of the excluded path.
  ASSERT_TRUE(MakeFolder(in_ + L"\\sub1\\Sent Items"));
  ASSERT_TRUE(Touch(in_ + L"\\sub1\\Sent Items\\s.txt"));
  Names all = Walk(in_ + L"\\*.txt", nullptr);
  ASSERT_EQ(std::count(all.begin(), all.end(), in_ + L"\\sub1\\Sent Items\\s.txt"), 1);

  ExcludedFolder sent;
  ASSERT_TRUE(sent.Set(String((in_ + L"\\SUB1\\sent items\\").c_str())));
  EXPECT_EQ(_wcsicmp(sent.name.TextW(), L"Sent Items"), 0) << Narrow(W(sent.name));
  Names got = Walk(in_ + L"\\*.txt", &sent);
  Names expected = all;
  expected.erase(std::find(expected.begin(), expected.end(), in_ + L"\\sub1\\Sent Items\\s.txt"));
  EXPECT_EQ(got, expected);

  // Named as the pattern's own folder, it is searched all the same.
  EXPECT_EQ(Walk(in_ + L"\\sub1\\Sent Items\\*.txt", &sent),
            Names{in_ + L"\\sub1\\Sent Items\\s.txt"});

  // A folder that does not exist excludes nothing.
  ExcludedFolder missing;
  EXPECT_FALSE(missing.Set(String(P(L"missing").c_str())));
  EXPECT_FALSE(missing.Set(String()));

  // Through a link of another name: left out without a word, where any
  // other folder link is told to the sink.
  UnixLink outbox(L"\"../sub1/Sent Items\"", in_ + L"\\sub2\\outbox");
  if (!outbox.Made()) GTEST_SKIP() << "no symbolic links here";
  TellingSink sink;
  FindFiles(String((in_ + L"\\*.txt").c_str()), sink, FindFilesOptions::Recurse, &sent);
  for (const std::wstring& line : sink.told)
    EXPECT_EQ(line.find(L"not entered"), std::wstring::npos) << Narrow(line);
  EXPECT_EQ(Sorted(Walk(in_ + L"\\*.txt", &sent)), Sorted(expected));
  FindFiles(String((in_ + L"\\*.txt").c_str()), sink, FindFilesOptions::Recurse, nullptr);
  EXPECT_EQ(std::count(sink.told.begin(), sink.told.end(),
                       L"not entered " + in_ + L"\\sub2\\outbox\\*.txt link"),
            1);
}

TEST(JoinFoundPath, JoinsLikeJoinPathsInAnExactBlock) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* path;
  };
  const Case cases[] = {
      {L"C:\\in", L"a.txt", L"C:\\in\\a.txt"}, {L"C:\\", L"a.txt", L"C:\\a.txt"},
      {L"C:", L"a.txt", L"C:a.txt"},           {L"", L"a.txt", L"a.txt"},
      {L"\\\\srv\\share", L"x", L"\\\\srv\\share\\x"}, {L"C:\\in", L"", L"C:\\in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(std::wstring(c.folder) + L" + " + c.name));
    String out(L"stale text that is longer");
    JoinFoundPath(out, String(c.folder), c.name);
    EXPECT_EQ(W(out), c.path);
    if (*c.name) {
      EXPECT_EQ(out.Capacity(), out.Length() + 2);
    }
  }
}
