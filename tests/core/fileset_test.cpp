// File-set specifications on real folders: absolute specifications in
// process, relative ones in a child process with its own current folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sg_vector.h"

#include "sg_fileset.h"
#include "sg_test_support.h"
#include "sg_win.h"

namespace {

using Names = std::vector<std::wstring>;

std::wstring W(const String& s) { return std::wstring(s.TextW(), s.CountW()); }

std::wstring Lower(std::wstring text) {
  if (!text.empty()) CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

struct Result {
  Names paths;
  std::wstring messages;
};

Result Expand(const std::wstring& specification) {
  Vector<String> paths;
  String messages;
  // The specification goes in with its exact length, NUL characters included.
  ExpandFileSpecification(String(specification.data(), static_cast<int>(specification.size() * 2)), paths, messages);
  Result r;
  for (int i = 0; i < paths.Count(); ++i) r.paths.push_back(W(*paths.Get(i)));
  r.messages = W(messages);
  return r;
}

// Runs the probe driver with the specification in a UTF-8 file and the
// given current folder.
Result ExpandIn(const std::wstring& currentFolder, const std::wstring& specification) {
  TempDir scratch;
  std::wstring file = scratch / L"specification.txt";
  EXPECT_TRUE(WriteFileBytes(file, Narrow(specification)));
  ChildOptions options;
  options.currentFolder = currentFolder;
  ChildResult child = RunChild(BinPath(L"fileset_probe_driver.exe"), L"expand \"" + file + L"\"",
                               options);
  EXPECT_TRUE(child.started);
  EXPECT_EQ(child.exitCode, 0u);
  Result r;
  std::string out = child.out;
  size_t start = 0;
  for (;;) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "no separator in: " << out;
      return r;
    }
    std::string line = out.substr(start, end - start);
    start = end + 1;
    if (line == "--") break;
    r.paths.push_back(Widen(line));
  }
  r.messages = Widen(out.substr(start));
  return r;
}

// The files of a pattern in the system's enumeration order, as full paths.
Names RawFiles(const std::wstring& folder, const std::wstring& name) {
  Names names;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((folder + L"\\" + name).c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring n = data.cFileName;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && n.find(L';') == std::wstring::npos)
      names.push_back(folder + L"\\" + n);
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return names;
}

Names Concat(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// in\   a.txt b.txt c.doc h.txt(hidden) "my file.txt" semi;x.txt Äpfel.TXT
//       sub\a.txt sub\e.doc sub\deep\f.doc
// out\  o.txt
// semi;dir\k.txt
class FileSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    in_ = dir_ / L"in";
    for (const wchar_t* f : {L"in\\sub\\deep", L"out", L"semi;dir"}) ASSERT_TRUE(MakeFolder(dir_ / f));
    for (const wchar_t* f :
         {L"in\\a.txt", L"in\\b.txt", L"in\\c.doc", L"in\\h.txt", L"in\\my file.txt",
          L"in\\semi;x.txt", L"in\\\x00C4pfel.TXT", L"in\\sub\\a.txt", L"in\\sub\\e.doc",
          L"in\\sub\\deep\\f.doc", L"out\\o.txt", L"semi;dir\\k.txt"}) {
      ASSERT_TRUE(WriteFileBytes(dir_ / f, "x"));
    }
    ASSERT_TRUE(SetFileAttributesW((dir_ / L"in\\h.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
  }

  TempDir dir_;
  std::wstring root_;
  std::wstring in_;
};

}  // namespace

TEST_F(FileSetTest, FolderPartAppliesToEveryPart) {
  Result r = Expand(in_ + L"\\*.txt;*.doc");
  EXPECT_EQ(r.paths, Concat(RawFiles(in_, L"*.txt"), {in_ + L"\\c.doc"}));
  // Hidden files and names with spaces are found; names with a semicolon never.
  EXPECT_EQ(std::count(r.paths.begin(), r.paths.end(), in_ + L"\\h.txt"), 1);
  EXPECT_EQ(std::count(r.paths.begin(), r.paths.end(), in_ + L"\\my file.txt"), 1);
  EXPECT_EQ(r.paths.size(), 6u);
  EXPECT_EQ(r.messages, L"");

  r = Expand(in_ + L"\\c.doc;a.txt; b.txt ;\"my file.txt\"");
  EXPECT_EQ(r.paths, (Names{in_ + L"\\c.doc", in_ + L"\\a.txt", in_ + L"\\b.txt",
                            in_ + L"\\my file.txt"}));
  EXPECT_EQ(r.messages, L"");

  // Parts that are absolute keep their own folder.
  r = Expand(in_ + L"\\a.txt;" + root_ + L"\\out\\o.txt");
  EXPECT_EQ(r.paths, (Names{in_ + L"\\a.txt", root_ + L"\\out\\o.txt"}));
}

TEST_F(FileSetTest, DuplicatesAreReportedInLowerCase) {
  std::wstring a = in_ + L"\\a.txt";
  Result r = Expand(in_ + L"\\*.txt;A.TXT");
  EXPECT_EQ(r.paths, RawFiles(in_, L"*.txt"));
  EXPECT_EQ(r.messages, L"The file \"" + Lower(a) + L"\" occurs more than once.\r\n");
  EXPECT_NE(Lower(a), a);   // the folder has capitals (C:, Temp), so this shows

  // Across lines, and with letters beyond ASCII.
  r = Expand(a + L"\r\n" + in_ + L"\\\x00E4PFEL.txt\r\n" + Lower(a) + L"\r\n" + in_ +
             L"\\\x00C4pfel.TXT");
  EXPECT_EQ(r.paths, (Names{a, in_ + L"\\\x00C4pfel.TXT"}));
  EXPECT_EQ(r.messages, L"The file \"" + Lower(a) + L"\" occurs more than once.\r\n" +
                            L"The file \"" + Lower(in_) + L"\\\x00E4pfel.txt\" occurs more than once.\r\n");
}

TEST_F(FileSetTest, NoMatchAndSyntaxMessages) {
  const std::wstring T = root_;
  struct Case {
    std::wstring specification;
    Names paths;
    std::wstring messages;
  };
  const Case cases[] = {
      {in_ + L"\\none.txt", {}, L"The file \"" + in_ + L"\\none.txt\" does not exist.\r\n"},
      {in_ + L"\\*.zzz", {},
       L"The file specification \"" + in_ + L"\\*.zzz\" does not match any files.\r\n"},
      {in_ + L"\\?.zzz", {},
       L"The file specification \"" + in_ + L"\\?.zzz\" does not match any files.\r\n"},
      // 'C:\in\' and 'C:\in' both become the part 'C:\in'; folders are not files.
      {in_ + L"\\", {}, L"The file \"" + in_ + L"\" does not exist.\r\n"},
      {in_, {}, L"The file \"" + in_ + L"\" does not exist.\r\n"},
      // A part that itself ends in a backslash gets the folder form.
      {T + L"\\x.txt;in\\", {},
       L"The file \"" + T + L"\\x.txt\" does not exist.\r\n" + L"The folder \"" + in_ +
           L"\\\" does not exist.\r\n"},
      // Empty parts are skipped; a part of white space is not empty yet.
      {in_ + L"\\a.txt;;b.txt;", {in_ + L"\\a.txt", in_ + L"\\b.txt"}, L""},
      {in_ + L"\\a.txt; \t;b.txt", {in_ + L"\\a.txt", in_ + L"\\b.txt"},
       L"The file \"\" does not exist.\r\n"},
      // Quotes: a stray one stays in the name, a pair around the part goes,
      // and a semicolon inside quotes still splits the part.
      {in_ + L"\\a.txt\"", {}, L"The file \"" + in_ + L"\\a.txt\"\" does not exist.\r\n"},
      {in_ + L"\\\"a.txt;b.txt\"", {},
       L"The file \"" + in_ + L"\\\"a.txt\" does not exist.\r\n" + L"The file \"" + in_ +
           L"\\b.txt\"\" does not exist.\r\n"},
      {L"\"" + in_ + L"\\a.txt\"", {},
       L"The specification \"\"" + in_ + L"\\a.txt\"\" is illegal syntax.\r\n"},
      // Folders with reserved characters or ending in a full stop.
      {T + L"\\*\\x.txt", {}, L"The specification \"" + T + L"\\*\\x.txt\" is illegal syntax.\r\n"},
      {T + L"\\a|b\\x.txt", {},
       L"The specification \"" + T + L"\\a|b\\x.txt\" is illegal syntax.\r\n"},
      {T + L"\\a<b>\\x.txt", {},
       L"The specification \"" + T + L"\\a<b>\\x.txt\" is illegal syntax.\r\n"},
      {T + L"\\a/b\\x.txt", {},
       L"The specification \"" + T + L"\\a/b\\x.txt\" is illegal syntax.\r\n"},
      {T + L"\\in:x\\a.txt", {},
       L"The specification \"" + T + L"\\in:x\\a.txt\" is illegal syntax.\r\n"},
      {T + L"\\in\\\\sub\\a.txt", {},
       L"The specification \"" + T + L"\\in\\\\sub\\a.txt\" is illegal syntax.\r\n"},
      // A folder that keeps a trailing backslash is judged by the character
      // before it.
      {T + L"\\in.\\\\x.txt", {},
       L"The specification \"" + T + L"\\in.\\\\x.txt\" is illegal syntax.\r\n"},
      {L"  " + in_ + L"\\sub\\..\\*.txt\t", {},
       L"The specification \"  " + in_ + L"\\sub\\..\\*.txt\t\" is illegal syntax.\r\n"},
      // White space at the end of a folder part is trimmed away.
      {in_ + L" \\a.txt", {in_ + L"\\a.txt"}, L""},
      // A folder with ".." inside is fine, and the paths come out canonical.
      {in_ + L"\\..\\in\\*.doc", {in_ + L"\\c.doc"}, L""},
      {in_ + L"\\sub\\..\\..\\out\\*.txt", {T + L"\\out\\o.txt"}, L""},
      // References to unset variables stay as written.
      {T + L"\\%SG_FS_UNSET%\\a.txt", {},
       L"The file \"" + T + L"\\%SG_FS_UNSET%\\a.txt\" does not exist.\r\n"},
      {L"%SG_FS_IN%\\*.doc;b.txt", {in_ + L"\\c.doc", in_ + L"\\b.txt"}, L""},
      // Only the exact ending " /s" is taken off the line, and it applies to
      // every part; " /S" reaches the walker with the last part only.
      {in_ + L"\\*.doc;a.txt /S", {in_ + L"\\c.doc", in_ + L"\\a.txt", in_ + L"\\sub\\a.txt"}, L""},
      {in_ + L"\\*.doc;a.txt /s",
       {in_ + L"\\c.doc", in_ + L"\\sub\\e.doc", in_ + L"\\sub\\deep\\f.doc", in_ + L"\\a.txt",
        in_ + L"\\sub\\a.txt"},
       L""},
      // " /s" is looked for before references are expanded: one that a
      // variable brings in stays with the last part.
      {L"%SG_FS_SUB%", {in_ + L"\\c.doc", in_ + L"\\a.txt", in_ + L"\\sub\\a.txt"}, L""},
      {in_ + L"\\a.txt /s", {in_ + L"\\a.txt", in_ + L"\\sub\\a.txt"}, L""},
      {in_ + L"\\*.doc /s", {in_ + L"\\c.doc", in_ + L"\\sub\\e.doc", in_ + L"\\sub\\deep\\f.doc"},
       L""},
      {in_ + L"\\e.doc /s", {in_ + L"\\sub\\e.doc"}, L""},
      {L"", {}, L""},
      {L"\r\n \r\n", {}, L""},
  };
  SetEnvironmentVariableW(L"SG_FS_UNSET", nullptr);
  ASSERT_TRUE(SetEnvironmentVariableW(L"SG_FS_IN", in_.c_str()));
  ASSERT_TRUE(SetEnvironmentVariableW(L"SG_FS_SUB", (in_ + L"\\*.doc;a.txt /s").c_str()));
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.specification));
    Result r = Expand(c.specification);
    EXPECT_EQ(r.paths, c.paths);
    EXPECT_EQ(r.messages, c.messages);
  }
  SetEnvironmentVariableW(L"SG_FS_IN", nullptr);
  SetEnvironmentVariableW(L"SG_FS_SUB", nullptr);
}

TEST_F(FileSetTest, LineNumbersAndLineReferences) {
  auto missing = [&](const wchar_t* name, const wchar_t* reference) {
    return L"The file \"" + in_ + L"\\" + name + L"\" " + reference + L"does not exist.\r\n";
  };
  struct Case {
    std::wstring specification;
    std::wstring messages;
  };
  const Case cases[] = {
      // One line never carries the reference, nor does a final line end add one.
      {in_ + L"\\n1.txt\r\n", missing(L"n1.txt", L"")},
      {in_ + L"\\n1.txt\r\n \r\n\t", missing(L"n1.txt", L"")},
      {in_ + L"\\n1.txt\r\n" + in_ + L"\\n2.txt",
       missing(L"n1.txt", L"on line 1 ") + missing(L"n2.txt", L"on line 2 ")},
      // Empty lines count.
      {L"\r\n\r\n" + in_ + L"\\n3.txt", missing(L"n3.txt", L"on line 3 ")},
      // CR LF and LF CR are one line end each; CR CR LF is two.
      {in_ + L"\\n1.txt\n\r" + in_ + L"\\n2.txt\r\r\n" + in_ + L"\\n4.txt",
       missing(L"n1.txt", L"on line 1 ") + missing(L"n2.txt", L"on line 2 ") +
           missing(L"n4.txt", L"on line 4 ")},
      {in_ + L"\\n1.txt\n\n" + in_ + L"\\n3.txt\r\r" + in_ + L"\\n5.txt",
       missing(L"n1.txt", L"on line 1 ") + missing(L"n3.txt", L"on line 3 ") +
           missing(L"n5.txt", L"on line 5 ")},
      // A NUL character ends a line too.
      {in_ + L"\\n1.txt" + std::wstring(1, L'\0') + in_ + L"\\a.txt", missing(L"n1.txt", L"on line 1 ")},
      {in_ + L"\\a.txt" + std::wstring(1, L'\0') + in_ + L"\\n2.txt" + std::wstring(2, L'\0'),
       missing(L"n2.txt", L"on line 2 ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.specification));
    EXPECT_EQ(Expand(c.specification).messages, c.messages);
  }
  Result r = Expand(in_ + L"\\n1.txt" + std::wstring(1, L'\0') + in_ + L"\\a.txt");
  EXPECT_EQ(r.paths, Names{in_ + L"\\a.txt"});
  // Messages after an illegal line keep counting.
  r = Expand(root_ + L"\\*\\x.txt\r\n" + in_ + L"\\n2.txt");
  EXPECT_EQ(r.messages, L"The specification \"" + root_ + L"\\*\\x.txt\" is illegal syntax.\r\n" +
                            missing(L"n2.txt", L"on line 2 "));
}

TEST_F(FileSetTest, HostileInputNeverCrashes) {
  // 32,000-character lines, reserved characters everywhere, lone quotes:
  // each gives its message or nothing.
  std::wstring longName(32000, L'a');
  Result r = Expand(in_ + L"\\" + longName);
  EXPECT_TRUE(r.paths.empty());
  EXPECT_EQ(r.messages, L"The file \"" + in_ + L"\\" + longName + L"\" does not exist.\r\n");

  r = Expand(in_ + L"\\" + longName + L"\\a.txt");
  EXPECT_TRUE(r.paths.empty());
  EXPECT_EQ(r.messages.substr(0, 10), L"The file \"");

  r = Expand(std::wstring(32000, L';'));
  EXPECT_TRUE(r.paths.empty());
  EXPECT_EQ(r.messages, L"");

  // All backslashes: the folder part is the whole line, so it becomes the
  // single part, a UNC-like name ending in a backslash.
  r = Expand(std::wstring(32000, L'\\'));
  EXPECT_TRUE(r.paths.empty());
  EXPECT_EQ(r.messages, L"The folder \"" + std::wstring(31999, L'\\') + L"\" does not exist.\r\n");

  r = Expand(std::wstring(16000, L'\r') + std::wstring(16000, L'\n') + in_ + L"\\a.txt");
  EXPECT_EQ(r.paths, Names{in_ + L"\\a.txt"});

  for (const std::wstring& specification :
       {std::wstring(L"\""), std::wstring(L"\"\""), std::wstring(L"<>|*?\"/"),
        std::wstring(L"\\\\"), std::wstring(L"\\\\?\\"), std::wstring(L":"), std::wstring(L"*:*"),
        std::wstring(L"%"), std::wstring(L"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\*.zzz"),
        std::wstring(L"C:\\x\\ /s /s"), std::wstring(L"\x4E2D\\\x4E2D;\x4E2D")}) {
    SCOPED_TRACE(Narrow(specification));
    r = Expand(specification);
    EXPECT_TRUE(r.paths.empty());
    EXPECT_FALSE(r.messages.empty());
    EXPECT_EQ(r.messages.substr(r.messages.size() - 2), L"\r\n");
  }
}

TEST_F(FileSetTest, ListIsEmptiedMessagesAreAppended) {
  Vector<String> paths;
  paths.AddNew()->AssignW(L"stale");
  String messages(L"earlier\r\n");
  ExpandFileSpecification((in_ + L"\\c.doc;none.doc").c_str(), paths, messages);
  ASSERT_EQ(paths.Count(), 1);
  EXPECT_EQ(W(*paths.Get(0)), in_ + L"\\c.doc");
  EXPECT_EQ(W(messages), L"earlier\r\nThe file \"" + in_ + L"\\none.doc\" does not exist.\r\n");

  ExpandFileSpecification(static_cast<const wchar_t*>(nullptr), paths, messages);
  EXPECT_EQ(paths.Count(), 0);

  // Repeated-file notices go after what the text held, and it keeps no
  // more room than it needs once they are in.
  String held(L"earlier\r\n");
  ExpandFileSpecification((in_ + L"\\c.doc;C.DOC;c.doc").c_str(), paths, held);
  const std::wstring notice = L"The file \"" + Lower(in_) + L"\\c.doc\" occurs more than once.\r\n";
  EXPECT_EQ(W(held), L"earlier\r\n" + notice + notice);
  EXPECT_EQ(held.Capacity(), held.Length() + 2);

  // The records carry what the walker found.
  Vector<FileInfoW> records;
  records.AddNew();
  String more;
  CollectFiles((in_ + L"\\c.doc").c_str(), records, more);
  ASSERT_EQ(records.Count(), 1);
  EXPECT_EQ(W(records.Get(0)->name), in_ + L"\\c.doc");
  EXPECT_EQ(records.Get(0)->size, 1u);
  EXPECT_NE(records.Get(0)->lastWrite.month, 0);
}

TEST_F(FileSetTest, ManyFilesAndManyDuplicates) {
  // Enough files to grow the seen set well past its first 81 buckets.
  std::wstring many = root_ + L"\\many";
  ASSERT_TRUE(MakeFolder(many));
  for (int i = 0; i < 700; ++i) {
    ASSERT_TRUE(WriteFileBytes(many + L"\\f" + std::to_wstring(i) + L".txt", ""));
  }
  Result r = Expand(many + L"\\*.txt;*.TXT\r\n" + many + L"\\f1*.txt");
  Names expected = RawFiles(many, L"*.txt");
  ASSERT_EQ(expected.size(), 700u);
  EXPECT_EQ(r.paths, expected);
  std::wstring dup = L"\" occurs more than once.\r\n";
  size_t count = 0;
  for (size_t at = r.messages.find(dup); at != std::wstring::npos; at = r.messages.find(dup, at + 1))
    ++count;
  EXPECT_EQ(count, 700u + 111u);   // every file again, then f1, f10-f19, f100-f199
  EXPECT_EQ(r.messages.find(L"The file \"" + Lower(many) + L"\\f7.txt" + dup) != std::wstring::npos,
            true);
}

TEST_F(FileSetTest, RelativeSpecificationsUseTheCurrentFolder) {
  const std::wstring sub = in_ + L"\\sub";
  struct Case {
    std::wstring currentFolder;
    std::wstring specification;
    Names paths;
    std::wstring messages;
  };
  const Case cases[] = {
      {in_, L"*.doc", {in_ + L"\\c.doc"}, L""},
      {in_, L"sub\\*.doc;a.txt", {sub + L"\\e.doc", sub + L"\\a.txt"}, L""},
      {in_, L"\"my file.txt\"", {in_ + L"\\my file.txt"}, L""},
      {in_, L"a.txt /s", {in_ + L"\\a.txt", sub + L"\\a.txt"}, L""},
      // The root of the current folder's drive.
      {in_, L"\\*.sg-none", {},
       L"The file specification \"" + in_.substr(0, 2) + L"\\*.sg-none\" does not match any files.\r\n"},
      // A line starting with "..\" has no folder part: the second part is
      // searched in the current folder, not in the parent.
      {sub, L"..\\*.doc;*.doc", {in_ + L"\\c.doc", sub + L"\\e.doc"}, L""},
      {sub, L"..\\..\\in\\c.doc", {in_ + L"\\c.doc"}, L""},
      {sub, L"deep\\..\\*.doc", {},
       L"The specification \"deep\\..\\*.doc\" is illegal syntax.\r\n"},
      {in_, L".\\*.txt", {}, L"The specification \".\\*.txt\" is illegal syntax.\r\n"},
      {in_, L"none.txt\r\n*.doc", {in_ + L"\\c.doc"},
       L"The file \"" + in_ + L"\\none.txt\" on line 1 does not exist.\r\n"},
      // A drive letter with a colon but no backslash names the drive's
      // folder as the current folder's path.
      {in_, in_.substr(0, 2) + L"c.doc", {in_ + L"\\c.doc"}, L""},
      // With a semicolon in the current folder's path, every line without an
      // absolute folder is illegal.
      {root_ + L"\\semi;dir", L"k.txt", {}, L"The specification \"k.txt\" is illegal syntax.\r\n"},
      {root_ + L"\\semi;dir", L"sub\\k.txt", {},
       L"The specification \"sub\\k.txt\" is illegal syntax.\r\n"},
      {root_ + L"\\semi;dir", in_ + L"\\c.doc", {in_ + L"\\c.doc"}, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.currentFolder + L" : " + c.specification));
    Result r = ExpandIn(c.currentFolder, c.specification);
    EXPECT_EQ(r.paths, c.paths);
    EXPECT_EQ(r.messages, c.messages);
  }
}
