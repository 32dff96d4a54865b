// Spindrel under real-world faults, end to end: a stand-in mailer that
// removes, renames, replaces or locks files and folders, crashes or takes
// its time; a helper that holds a file open without sharing; names that the
// system's path rules would alter; and a seeded random run. Every case ends
// with each file exactly once in the source or the move folder, checked on
// disk, with the exact output bytes and the exit code.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sg_test_support.h"

namespace {

constexpr DWORD kNotAllDone = 1;

// Paths with the "\\?\" prefix reach names that end in a dot or a space.
std::wstring Raw(const std::wstring& path) { return L"\\\\?\\" + path; }

bool WriteRaw(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(Raw(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(h);
  return ok && put == bytes.size();
}

std::string ReadRaw(const std::wstring& path) {
  HANDLE h = CreateFileW(Raw(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<unreadable>";
  std::string bytes;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  CloseHandle(h);
  return bytes;
}

// Every file below folder, by its path relative to folder, with its content;
// the names are the ones on disk, dots and spaces at the end included.
using Inventory = std::map<std::wstring, std::string>;
void Collect(const std::wstring& folder, const std::wstring& relative, Inventory& out) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Raw(folder + relative + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = relative + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      Collect(folder, path, out);
    else
      out[path.substr(1)] = ReadRaw(folder + path);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}
Inventory Files(const std::wstring& folder) {
  Inventory out;
  Collect(folder, L"", out);
  return out;
}

// Removes what the plain removal of the temporary folder cannot reach.
void RemoveRaw(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Raw(folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      RemoveRaw(path);
      RemoveDirectoryW(Raw(path).c_str());
    } else {
      SetFileAttributesW(Raw(path).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(Raw(path).c_str());
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

// A private copy of Spindrel with the mailer beside it, an input folder (the
// current folder of the run), a move folder and the mailer's log.
class Layout {
 public:
  Layout() {
    app = root / L"app";
    in = root / L"in";
    out = root / L"out";
    log = root / L"pelmo.log";
    MakeFolder(app);
    MakeFolder(in);
    MakeFolder(out);
    CopyFileW(BinPath(L"Spindrel.exe").c_str(), (app + L"\\Spindrel.exe").c_str(), FALSE);
    CopyFileW(BinPath(L"pelmo.exe").c_str(), (app + L"\\pelmo.exe").c_str(), FALSE);
    mailer = ShortForm(app + L"\\pelmo.exe");
  }
  ~Layout() { RemoveRaw(root.path()); }
  ChildResult Run(const std::wstring& tail, std::vector<std::wstring> env = {}) const {
    ChildOptions options;
    options.env = env;
    options.env.push_back(L"PELMO_LOG=" + log);
    options.currentFolder = in;
    return RunChild(app + L"\\Spindrel.exe", tail, options);
  }
  std::string Log() const {
    std::string bytes;
    return ReadFileBytes(log, &bytes) ? bytes : std::string();
  }
  std::wstring Move() const { return L" /move\"" + out + L"\""; }
  // The CMD line's text without flags: the mailer and the project.
  std::wstring Plain() const { return mailer + L" \"proj\"  "; }

  TempDir root;
  std::wstring app, in, out, log, mailer;
};

std::string Src(const std::wstring& path) { return "SRC: " + Ansi(path) + "\r\n"; }
std::string Cmd(const std::wstring& command) { return "CMD: " + Ansi(command) + "\r\n"; }
std::string Failure(const std::string& tag, const std::string& reason) {
  return tag + ": " + reason + "\r\n\r\n";
}
std::string QuietFailure(const std::string& tag, const std::wstring& path,
                         const std::string& reason) {
  return tag + ": \"" + Ansi(path) + "\": " + reason + "\r\n\r\n";
}

const char kFilledText[] = "A file of this name was moved into the move folder earlier in this run.";
const char kChangedText[] = "The file was changed or replaced while the mailer ran.";
const char kAlteredText[] =
    "The name ends in a dot or a space, which the system would read as another name.";

// Holds a file open without sharing (run_hold_driver) while the object lives.
class Holder {
 public:
  Holder(const std::wstring& file, const std::wstring& flag) : flag_(flag) {
    std::wstring line = L"\"" + BinPath(L"run_hold_driver.exe") + L"\" \"" + file + L"\" \"" +
                        flag + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process_)) {
      for (int waited = 0; waited < 10000 && !PathExists(flag); waited += 10) Sleep(10);
    }
  }
  ~Holder() {
    DeleteFileW(flag_.c_str());
    if (process_.hProcess) {
      WaitForSingleObject(process_.hProcess, 10000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
  }
  bool Holding() const { return PathExists(flag_); }

 private:
  std::wstring flag_;
  PROCESS_INFORMATION process_ = {};
};

}  // namespace

// The second file of a name never replaces the first in the move folder: it
// is not handed over, stays where it is and is named; the exit code says so.
TEST(FaultSameName, SecondFileOfANameStaysAndIsReported) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "with status lines");
    Layout layout;
    std::wstring first = layout.in + L"\\Report.txt";
    std::wstring second = layout.in + L"\\b\\REPORT.txt";
    ASSERT_TRUE(MakeFolder(layout.in + L"\\b"));
    ASSERT_TRUE(WriteFileBytes(first, "first"));
    ASSERT_TRUE(WriteFileBytes(second, "second"));
    // Files of a folder come before its subfolders' files.
    ChildResult r = layout.Run(L"\"*.txt /s\" proj /nologo" + layout.Move() +
                               (quiet ? L" /quiet" : L""));
    EXPECT_EQ(kNotAllDone, r.exitCode);
    if (quiet) {
      EXPECT_EQ(QuietFailure("NOT SENT", second, kFilledText), r.out);
    } else {
      EXPECT_EQ(Src(first) + Cmd(layout.Plain()) + Src(second) + Failure("NOT SENT", kFilledText),
                r.out);
    }
    EXPECT_EQ(Narrow(layout.Plain()) + "\r\n", layout.Log());
    EXPECT_EQ((Inventory{{L"b\\REPORT.txt", "second"}}), Files(layout.in));
    EXPECT_EQ((Inventory{{L"Report.txt", "first"}}), Files(layout.out));
  }
}

// A move that cannot happen leaves the old file of the move folder and the
// source as they were: the source held by another program (before the run,
// or by a process the mailer left running), or the old file itself held.
TEST(FaultMove, OldDestinationSurvivesAFailedMove) {
  struct Case {
    const char* what;
    bool holdSource;   // else the old destination is held
    bool byMailer;     // the mailer leaves a process holding the source
    bool readOnly;     // the old destination is read-only
    DWORD error;
  } cases[] = {
      {"source held by another program", true, false, true, ERROR_SHARING_VIOLATION},
      {"source held by what the mailer left running", true, true, false, ERROR_SHARING_VIOLATION},
      {"old destination held", false, false, false, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout layout;
    std::wstring source = layout.in + L"\\f.txt";
    std::wstring old = layout.out + L"\\f.txt";
    ASSERT_TRUE(WriteFileBytes(source, "new"));
    ASSERT_TRUE(WriteFileBytes(old, "old"));
    if (c.readOnly) {
      ASSERT_TRUE(SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    std::vector<std::wstring> env;
    ChildResult r;
    if (c.byMailer) {
      env = {L"PELMO_LOCK=" + source, L"PELMO_LOCK_MS=3000"};
      r = layout.Run(L"f.txt proj /nologo" + layout.Move(), env);
    } else {
      Holder holder(c.holdSource ? source : old, layout.root / L"held.flag");
      ASSERT_TRUE(holder.Holding());
      r = layout.Run(L"f.txt proj /nologo" + layout.Move(), env);
    }
    EXPECT_EQ(Src(source) + Cmd(layout.Plain()) + Failure("MOVE FAILED", SystemText(c.error)),
              r.out);
    EXPECT_EQ(kNotAllDone, r.exitCode);
    if (c.byMailer) Sleep(3200);   // until the mailer's holder lets go
    EXPECT_EQ((Inventory{{L"f.txt", "new"}}), Files(layout.in));
    EXPECT_EQ((Inventory{{L"f.txt", "old"}}), Files(layout.out));
    // A read-only attribute cleared for the replace is back.
    EXPECT_EQ(c.readOnly, (GetFileAttributesW(old.c_str()) & FILE_ATTRIBUTE_READONLY) != 0);
    SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// What the mailer does to the move folder or to the files makes the move
// fail or succeed as the disk then says; nothing is lost either way, and a
// crash or a slow mailer still counts as a start.
TEST(FaultMove, MailerChangesTheFilesOrTheMoveFolder) {
  struct Case {
    const char* what;
    std::vector<std::wstring> env;   // "<in>" and "<out>" stand for the folders
    Inventory in, out;               // afterwards
    const char* outcome;             // failure line after the CMD line, or ""
    DWORD exitCode;
  } cases[] = {
      {"move folder removed", {L"PELMO_REMOVE=<out>"}, {{L"a.txt", "a"}}, {}, "3", 1},
      {"move folder renamed", {L"PELMO_RENAME=<out>><in>\\moved"},
       {{L"a.txt", "a"}}, {}, "3", 1},
      {"move folder replaced by a file", {L"PELMO_REPLACE=<out>"}, {{L"a.txt", "a"}}, {}, "3", 1},
      // What no mailer read is never marked as sent: it stays for the next run.
      {"file replaced by the mailer", {L"PELMO_REPLACE=<in>\\a.txt"}, {{L"a.txt", "replaced"}},
       {}, "changed", 1},
      {"mailer crashes", {L"PELMO_CRASH=1"}, {}, {{L"a.txt", "a"}}, "", 0},
      {"mailer takes its time and fails", {L"PELMO_WAIT_MS=1500", L"PELMO_EXIT=7"}, {},
       {{L"a.txt", "a"}}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout layout;
    std::wstring source = layout.in + L"\\a.txt";
    ASSERT_TRUE(WriteFileBytes(source, "a"));
    std::vector<std::wstring> env;
    for (std::wstring e : c.env) {
      for (size_t at; (at = e.find(L"<in>")) != std::wstring::npos;) e.replace(at, 4, layout.in);
      for (size_t at; (at = e.find(L"<out>")) != std::wstring::npos;) e.replace(at, 5, layout.out);
      env.push_back(e);
    }
    ChildResult r = layout.Run(L"a.txt proj /nologo" + layout.Move(), env);
    std::string expected = Src(source) + Cmd(layout.Plain());
    if (std::string(c.outcome) == "changed")
      expected += Failure("NOT MOVED", kChangedText);
    else if (*c.outcome)
      expected += Failure("MOVE FAILED", SystemText(static_cast<DWORD>(atoi(c.outcome))));
    EXPECT_EQ(expected, r.out);
    EXPECT_EQ(c.exitCode, r.exitCode);
    EXPECT_EQ(Narrow(layout.Plain()) + "\r\n", layout.Log());
    EXPECT_EQ(c.in, Files(layout.in));
    if (!c.out.empty() || c.exitCode == 1) {
      EXPECT_EQ(c.out, Files(layout.out));
    }
  }
}

// A mailer that can no longer be started after the start-up check: each file
// is reported with the system's reason and stays; none is moved.
TEST(FaultStart, MailerGoneOrNotAProgramAfterStartUp) {
  struct Case {
    const char* what;
    std::wstring env;   // <app> stands for Spindrel's folder
    DWORD error;
  } cases[] = {
      {"renamed away by its first run", L"PELMO_RENAME=<app>\\pelmo.exe><app>\\gone.exe",
       ERROR_FILE_NOT_FOUND},
      {"replaced by a text file", L"PELMO_REPLACE=<app>\\pelmo.exe", ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    for (bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (quiet ? ", quiet" : ""));
      Layout layout;
      for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"})
        ASSERT_TRUE(WriteFileBytes(layout.in + L"\\" + name, Narrow(name)));
      std::wstring env = c.env;
      for (size_t at; (at = env.find(L"<app>")) != std::wstring::npos;)
        env.replace(at, 5, layout.app);
      ChildResult r = layout.Run(L"a.txt;b.txt;c.txt proj /nologo" + layout.Move() +
                                     (quiet ? L" /quiet" : L""),
                                 {env});
      std::string expected;
      if (quiet) {
        for (const wchar_t* name : {L"b.txt", L"c.txt"})
          expected += QuietFailure("START FAILED", layout.in + L"\\" + name,
                                   SystemText(c.error, layout.mailer));
      } else {
        expected = Src(layout.in + L"\\a.txt") + Cmd(layout.Plain());
        for (const wchar_t* name : {L"b.txt", L"c.txt"})
          expected += Src(layout.in + L"\\" + name) + Cmd(layout.Plain()) +
                      Failure("START FAILED", SystemText(c.error, layout.mailer));
      }
      EXPECT_EQ(expected, r.out);
      EXPECT_EQ(kNotAllDone, r.exitCode);
      EXPECT_EQ(Narrow(layout.Plain()) + "\r\n", layout.Log());   // one start only
      EXPECT_EQ((Inventory{{L"b.txt", "b.txt"}, {L"c.txt", "c.txt"}}), Files(layout.in));
      EXPECT_EQ((Inventory{{L"a.txt", "a.txt"}}), Files(layout.out));
    }
  }
}

// A command longer than the system takes is reported with its length and the
// file skipped; the command is never cut, and the run goes on.
TEST(FaultStart, TooLongCommandIsSkippedNeverCut) {
  Layout layout;
  std::wstring deep = layout.in + L"\\" + std::wstring(200, L'd');
  ASSERT_TRUE(MakeFolder(deep));
  std::wstring longFile = deep + L"\\" + std::wstring(30, L'n') + L".txt";
  std::wstring shortFile = layout.in + L"\\s.txt";
  ASSERT_TRUE(WriteFileBytes(longFile, "long"));
  ASSERT_TRUE(WriteFileBytes(shortFile, "short"));

  auto compose = [&](const std::wstring& passThrough, const std::wstring& path) {
    std::wstring name = path.substr(path.rfind(L'\\') + 1);
    return layout.mailer + L" \"proj\" " + passThrough + L" /attach\"" + path + L"\" /text\"" +
           path + L"\" /html\"" + path + L"\" /subject\"" + name + L"\" ";
  };
  // Pass-through text that puts the long file's command just past the limit
  // while the short file's command and Spindrel's own command line fit.
  std::wstring padding(32766 + 20 - compose(L"x ", longFile).size(), L'x');   // 20 too many
  std::wstring passThrough = L"x" + padding + L" ";
  std::wstring longCommand = compose(passThrough, longFile);
  std::wstring shortCommand = compose(passThrough, shortFile);
  ASSERT_EQ(32786u, longCommand.size());
  ASSERT_LT(shortCommand.size(), 32766u);

  // Files of the input folder come before those of its subfolders.
  ChildResult r = layout.Run(L"\"*.txt /s\" proj /attach /text /html /subject /nologo" +
                             layout.Move() + L" x" + padding);
  ASSERT_TRUE(r.started);
  // Compared without printing 32,000 characters on a failure.
  std::string expected = Src(shortFile) + Cmd(shortCommand) + Src(longFile) +
                         Failure("NOT SENT", "The command line is 32786 characters long; the "
                                             "system accepts at most 32766.");
  EXPECT_TRUE(expected == r.out) << r.out.substr(0, 300);
  EXPECT_EQ(kNotAllDone, r.exitCode);
  EXPECT_TRUE(Narrow(shortCommand) + "\r\n" == layout.Log());
  EXPECT_EQ((Inventory{{longFile.substr(layout.in.size() + 1), "long"}}), Files(layout.in));
  EXPECT_EQ((Inventory{{L"s.txt", "short"}}), Files(layout.out));
}

// A name ending in a dot or a space, beside the twin that the system's path
// rules would turn it into: the twin is handed over and moved; the odd name
// is named, not handed over and never stands in for its twin.
TEST(FaultNames, TrailingDotOrSpaceBesideItsTwin) {
  struct Case {
    std::wstring odd, twin, pattern;
  } cases[] = {
      {L"trail.", L"trail", L"trail*"},
      {L"memo.txt ", L"memo.txt", L"memo*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.odd));
    Layout layout;
    ASSERT_TRUE(WriteRaw(layout.in + L"\\" + c.odd, "odd"));
    ASSERT_TRUE(WriteRaw(layout.in + L"\\" + c.twin, "twin"));
    ASSERT_EQ((Inventory{{c.odd, "odd"}, {c.twin, "twin"}}), Files(layout.in));
    ChildResult r = layout.Run(c.pattern + L" proj /attach /nologo" + layout.Move());
    std::wstring odd = layout.in + L"\\" + c.odd, twin = layout.in + L"\\" + c.twin;
    std::wstring command = layout.Plain() + L"/attach\"" + twin + L"\" ";
    std::string twinLines = Src(twin) + Cmd(command);
    std::string oddLines = Src(odd) + Failure("NOT SENT", kAlteredText);
    // The listing order of a folder is the file system's.
    EXPECT_TRUE(r.out == twinLines + oddLines || r.out == oddLines + twinLines) << r.out;
    EXPECT_EQ(kNotAllDone, r.exitCode);
    EXPECT_EQ(Narrow(command) + "\r\n", layout.Log());
    EXPECT_EQ((Inventory{{c.odd, "odd"}}), Files(layout.in));
    EXPECT_EQ((Inventory{{c.twin, "twin"}}), Files(layout.out));
  }
}

// Random command lines and specifications against a real folder tree, with
// random mailer faults. Bounded in count and time; set SG_SEED to repeat a
// run. Invariants: no crash, exit code 0 or 1 (1 exactly when a failure line
// was printed), every file exactly once in the source or the move folder
// (unless the mailer itself removed it), every file handed over at most
// once, and only a file that was handed over is in the move folder.
TEST(FaultRandom, SeededCommandLinesKeepEveryFile) {
  unsigned seed = static_cast<unsigned>(GetTickCount());
  wchar_t given[32];
  if (GetEnvironmentVariableW(L"SG_SEED", given, 32) > 0) seed = wcstoul(given, nullptr, 10);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (set SG_SEED to repeat)");
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

  const std::wstring folders[] = {L"", L"sub", L"sub\\deep", L"Other"};
  const std::wstring names[] = {L"a.txt",   L"A.TXT",  L"b.dat",       L"c d.txt", L"100%x%.txt",
                                L"&^!.txt", L"trail.", L"trail",       L"sp ",     L"\u00fc.txt",
                                L"Report.txt", L"report.TXT", L"x.y.z"};
  const std::wstring specifications[] = {
      L"*",           L"*.txt",          L"\"*.* /s\"",      L"\"*.txt /s\"",     L"a.txt;b.dat",
      L"sub\\*",      L"missing.txt;*",  L"*.none;*.dat",    L"\"sub\\* /s\"",    L"\"t*;R* /s\"",
      L"\"*.txt;*.TXT\"", L"Other\\*;sub\\*"};
  const wchar_t* flags[] = {L" /text", L" /html", L" /subject", L" /quiet", L" /nologo", L" -x"};

  const DWORD start = GetTickCount();
  for (int round = 0; round < 24 && GetTickCount() - start < 90000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Layout layout;
    for (const std::wstring& folder : folders) MakeFolder(layout.in + L"\\" + folder);
    // Files with unique contents, by their path relative to the input folder.
    // A folder holds one file of a name in any letter case.
    Inventory files;
    std::set<std::wstring> taken;
    int count = 1 + pick(8);
    for (int i = 0; i < count; ++i) {
      std::wstring folder = folders[pick(4)];
      std::wstring relative = (folder.empty() ? L"" : folder + L"\\") + names[pick(13)];
      std::wstring key = relative;
      CharLowerBuffW(&key[0], static_cast<DWORD>(key.size()));
      if (!taken.insert(key).second) continue;
      std::string content = "file " + std::to_string(i);
      ASSERT_TRUE(WriteRaw(layout.in + L"\\" + relative, content));
      files[relative] = content;
    }
    bool move = pick(10) < 7;
    std::wstring tail = specifications[pick(12)] + L" proj /attach";
    for (const wchar_t* flag : flags)
      if (pick(3) == 0) tail += flag;
    if (move) tail += layout.Move();
    std::vector<std::wstring> env;
    // The mailer's own victim has a plain name: through the system's path
    // rules "trail." would reach its twin "trail" instead.
    std::wstring victim;
    for (const auto& file : files)
      if (victim.empty() && file.first.back() != L'.' && file.first.back() != L' ')
        victim = file.first;
    bool lock = false;
    switch (victim.empty() ? 7 : pick(8)) {
      case 0: env.push_back(L"PELMO_REMOVE=" + layout.in + L"\\" + victim); break;
      case 1: env.push_back(L"PELMO_CRASH=1"); break;
      case 2: env.push_back(L"PELMO_EXIT=5"); break;
      case 3:
        env.push_back(L"PELMO_LOCK=" + layout.in + L"\\" + victim);
        env.push_back(L"PELMO_LOCK_MS=300");
        lock = true;
        break;
      default: break;
    }
    SCOPED_TRACE(Narrow(tail));

    ChildResult r = layout.Run(tail, env);
    if (lock) Sleep(400);
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut);
    bool failureLine = r.out.find("MOVE FAILED: ") != std::string::npos ||
                       r.out.find("NOT SENT: ") != std::string::npos ||
                       r.out.find("START FAILED: ") != std::string::npos;
    EXPECT_EQ(failureLine ? 1u : 0u, r.exitCode) << r.out;

    // Each file handed over at most once: its path after /attach".
    std::string log = layout.Log();
    std::map<std::wstring, int> handed;
    for (const auto& file : files) {
      std::string piece = "/attach\"" + Narrow(layout.in + L"\\" + file.first) + "\" ";
      for (size_t at = log.find(piece); at != std::string::npos; at = log.find(piece, at + 1))
        ++handed[file.first];
      EXPECT_LE(handed[file.first], 1) << Narrow(file.first);
    }
    // Every file exactly once in one of the two folders, by its content.
    Inventory in = Files(layout.in), out = Files(layout.out);
    std::multiset<std::string> seen;
    size_t expectedTotal = 0;
    for (const auto& f : in) seen.insert(f.second);
    for (const auto& f : out) seen.insert(f.second);
    for (const auto& file : files) {
      bool removedByMailer = !env.empty() && env[0] == L"PELMO_REMOVE=" + layout.in + L"\\" +
                                                           file.first && !log.empty();
      size_t expected = removedByMailer ? 0 : 1;
      expectedTotal += expected;
      EXPECT_EQ(expected, seen.count(file.second)) << Narrow(file.first);
      // In the move folder only after it was handed over.
      std::wstring name = file.first.substr(file.first.rfind(L'\\') + 1);
      if (out.count(name) && out[name] == file.second) {
        EXPECT_EQ(1, handed[file.first]);
      }
    }
    EXPECT_EQ(expectedTotal, seen.size());   // nothing else appeared
  }
}
