// Spindrel under real-world faults, end to end: a stand-in mailer that
// removes, renames, replaces or locks files and folders, crashes or takes
// its time; a helper that holds a file open without sharing; names that the
// system's path rules would alter; and a seeded random run. Every case ends
// with each file exactly once in the source or the move folder, checked on
// disk, with the exact output bytes and the exit code.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sg_core.h"
#include "sg_layout.h"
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
// the names are the ones on disk, dots and spaces at the end included, and
// a name Windows cannot open is read through its short name. Folder links
// below folder lead elsewhere: not entered.
using Inventory = std::map<std::wstring, std::string>;
void Collect(const std::wstring& folder, const std::wstring& relative, Inventory& out) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Raw(folder + relative + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = relative + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) Collect(folder, path, out);
    } else {
      std::string bytes = ReadRaw(folder + path);
      if (bytes == "<unreadable>" && data.cAlternateFileName[0])
        bytes = ReadRaw(folder + relative + L"\\" + data.cAlternateFileName);
      out[path.substr(1)] = bytes;
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}
Inventory Files(const std::wstring& folder) {
  Inventory out;
  Collect(folder, L"", out);
  return out;
}

using Layout = SpindrelLayout;

std::string Src(const std::wstring& path) { return "SRC: " + Ansi(path) + "\r\n"; }
std::string Cmd(const std::wstring& command) { return "CMD: " + Ansi(command) + "\r\n"; }
std::string Failure(const std::string& tag, const std::string& reason) {
  return tag + ": " + reason + "\r\n\r\n";
}
std::string QuietFailure(const std::string& tag, const std::wstring& path,
                         const std::string& reason) {
  return tag + ": \"" + Ansi(path) + "\": " + reason + "\r\n\r\n";
}

// How often the mailer was started with this path after /attach".
int Handed(const std::string& log, const std::wstring& path) {
  std::string piece = "/attach\"" + Narrow(path) + "\" ";
  int n = 0;
  for (size_t at = log.find(piece); at != std::string::npos; at = log.find(piece, at + 1)) ++n;
  return n;
}

const char kFilledText[] = "A file of this name was moved into the move folder earlier in this run.";
const char kChangedText[] = "The file was changed or replaced while the mailer ran.";
const char kAlteredText[] =
    "The name ends in a dot or a space, which the system would read as another name.";

// Holds a file open without sharing (run_hold_driver) while the object lives;
// with writer set, open for writing with every sharing instead, as a program
// still writing a file that others may read.
class Holder {
 public:
  Holder(const std::wstring& file, const std::wstring& flag, bool writer = false) : flag_(flag) {
    std::wstring line = L"\"" + BinPath(L"run_hold_driver.exe") + L"\" \"" + file + L"\" \"" +
                        flag + L"\"" + (writer ? L" write" : L"");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (StartProcess(nullptr, &line[0], FALSE, 0, nullptr, nullptr, &startup, &process_)) {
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

// Twins whose names differ in letter case alone (a folder with
// case-sensitive names holds them) are two files: each is handed over once,
// and with a move folder the second never replaces the first's moved copy.
TEST(FaultSameName, CaseTwinsAreTwoFiles) {
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "with /move" : "without /move");
    Layout layout;
    const std::wstring names[2] = {L"Order.txt", L"order.txt"};
    ASSERT_TRUE(WriteFileBytes(layout.in + L"\\" + names[0], "upper"));
    ASSERT_TRUE(WriteFileBytes(layout.root / L"twin.tmp", "lower"));
    ASSERT_TRUE(RenameOnUnixSide(layout.root / L"twin.tmp", layout.in, names[1]));
    const Inventory twins{{names[0], "upper"}, {names[1], "lower"}};
    ASSERT_EQ(twins, Files(layout.in));
    ChildResult r = layout.Run(L"*.txt proj /attach /nologo" + (move ? layout.Move() : L""));
    // The folder's listing order decides which comes first.
    const size_t second = r.out.find("SRC: ", 1);
    ASSERT_NE(std::string::npos, second) << r.out;
    const int first = r.out.find(Ansi(names[0])) < second ? 0 : 1;
    const std::wstring paths[2] = {layout.in + L"\\" + names[first],
                                   layout.in + L"\\" + names[1 - first]};
    std::string expected;
    for (int i = 0; i < 2; ++i) {
      expected += Src(paths[i]);
      if (i == 1 && move)
        expected += Failure("NOT SENT", kFilledText);
      else
        expected += Cmd(layout.Plain() + L"/attach\"" + paths[i] + L"\" ");
    }
    EXPECT_EQ(expected, r.out);
    EXPECT_EQ(1, Handed(layout.Log(), paths[0]));
    EXPECT_EQ(move ? 0 : 1, Handed(layout.Log(), paths[1]));
    if (move) {
      EXPECT_EQ(kNotAllDone, r.exitCode);
      EXPECT_EQ((Inventory{{names[1 - first], twins.at(names[1 - first])}}), Files(layout.in));
      EXPECT_EQ((Inventory{{names[first], twins.at(names[first])}}), Files(layout.out));
    } else {
      EXPECT_EQ(0u, r.exitCode);
      EXPECT_EQ(twins, Files(layout.in));
    }
  }
}

// A move that cannot happen leaves the old file of the move folder and the
// source as they were: the source held by a process the mailer left
// running, or the old file itself held.
TEST(FaultMove, OldDestinationSurvivesAFailedMove) {
  struct Case {
    const char* what;
    bool holdSource;   // else the old destination is held
    bool byMailer;     // the mailer leaves a process holding the source
    bool readOnly;     // the old destination is read-only
    DWORD error;
  } cases[] = {
      {"source held by what the mailer left running", true, true, true, ERROR_SHARING_VIOLATION},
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
    ProcessJob job;
    const std::wstring letGo = layout.root / L"let-go";
    if (c.byMailer) {
      ChildOptions options;
      options.env = {L"PELMO_LOCK=" + source, L"PELMO_LOCK_UNTIL=" + letGo};
      options.job = job.handle();
      r = layout.RunWith(L"f.txt proj /nologo" + layout.Move(), options);
    } else {
      Holder holder(c.holdSource ? source : old, layout.root / L"held.flag");
      ASSERT_TRUE(holder.Holding()) << "the holder did not make its flag";
      r = layout.Run(L"f.txt proj /nologo" + layout.Move(), env);
    }
    EXPECT_EQ(Src(source) + Cmd(layout.Plain()) + Failure("MOVE FAILED", SystemText(c.error)),
              r.out);
    EXPECT_EQ(kNotAllDone, r.exitCode);
    if (c.byMailer) {   // the mailer's holder lets go, and ends
      EXPECT_FALSE(job.WaitUntilEmpty(0)) << "the mailer's holder was not running";
      EXPECT_TRUE(WriteFileBytes(letGo, ""));
      ASSERT_TRUE(job.WaitUntilEmpty(60000)) << "the mailer's holder did not end: " << job.Left();
    }
    EXPECT_EQ((Inventory{{L"f.txt", "new"}}), Files(layout.in));
    EXPECT_EQ((Inventory{{L"f.txt", "old"}}), Files(layout.out));
    // A read-only attribute cleared for the replace is back.
    EXPECT_EQ(c.readOnly, (GetFileAttributesW(old.c_str()) & FILE_ATTRIBUTE_READONLY) != 0);
    SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A part that names nothing that is there is an outage, not an empty outbox:
// its notice as before, exit code 1, and no mailer started; so is a line
// whose folder is malformed. A pattern that matches nothing in a folder
// that is there stays a success.
TEST(FaultOutage, PartsThatReachNothingFail) {
  Layout layout;
  ASSERT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
  ASSERT_TRUE(MakeFolder(layout.in + L"\\empty"));
  ASSERT_TRUE(MakeFolder(layout.in + L"\\locked"));
  // A drive whose Linux folder is gone: a share that is down.
  std::wstring gone = layout.root / L"gone";
  ASSERT_TRUE(MakeFolder(gone));
  MappedDrive drive(L'r', gone);
  ASSERT_TRUE(drive.Made());
  ASSERT_TRUE(drive.TakeFolderAway());
  ASSERT_FALSE(PathExists(gone));
  Holder holder(layout.in + L"\\locked", layout.root / L"held.flag");
  ASSERT_TRUE(holder.Holding());

  const std::string noMatch = "\" does not match any files.\r\n\r\n";
  struct Case {
    std::wstring part;
    std::string out;
    DWORD exitCode;
  } cases[] = {
      {L"empty\\*.txt", "The file specification \"" + Ansi(layout.in) + "\\empty\\*.txt" + noMatch, 0},
      {L"missing.txt", "The file \"" + Ansi(layout.in) + "\\missing.txt\" does not exist.\r\n\r\n",
       kNotAllDone},
      {L"nowhere\\*.txt",
       "The file specification \"" + Ansi(layout.in) + "\\nowhere\\*.txt" + noMatch, kNotAllDone},
      {L"a.txt\\*.txt", "The file specification \"" + Ansi(layout.in) + "\\a.txt\\*.txt" + noMatch,
       kNotAllDone},
      {L"locked\\*.txt", "The file specification \"" + Ansi(layout.in) + "\\locked\\*.txt" + noMatch,
       kNotAllDone},
      {drive.Root() + L"Outbox\\*.txt",
       "The file specification \"" + Ansi(drive.Root()) + "Outbox\\*.txt" + noMatch, kNotAllDone},
      {L"\\\\nosuchserver\\share\\Outbox\\*.txt",
       "The file specification \"\\\\nosuchserver\\share\\Outbox\\*.txt" + noMatch, kNotAllDone},
      // A typo that makes the folder malformed names nothing either.
      {L"Outbox.\\*.txt", "The specification \"Outbox.\\*.txt\" is illegal syntax.\r\n\r\n",
       kNotAllDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.part));
    ChildResult r = layout.Run(L"\"" + c.part + L"\" proj /nologo" + layout.Move());
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.exitCode, r.exitCode);
  }
  EXPECT_EQ("", layout.Log());
  EXPECT_EQ((Inventory{{L"a.txt", "a"}}), Files(layout.in));
}

// A file that another program still has open for writing, or holds without
// letting others read it, is not handed over: named with the system's
// reason and counted; the run goes on, and once the program has let go
// the next run sends and moves it.
TEST(FaultInUse, FileStillBeingWrittenIsNotHandedOver) {
  for (bool writer : {true, false}) {
    SCOPED_TRACE(writer ? "open for writing, sharing everything" : "held without sharing");
    Layout layout;
    std::wstring a = layout.in + L"\\a.txt", b = layout.in + L"\\b.txt";
    ASSERT_TRUE(WriteFileBytes(a, "partial"));
    ASSERT_TRUE(WriteFileBytes(b, "b"));
    const std::wstring tail = L"a.txt;b.txt proj /attach /nologo" + layout.Move();
    {
      Holder holder(a, layout.root / L"held.flag", writer);
      ASSERT_TRUE(holder.Holding());
      ChildResult r = layout.Run(tail);
      EXPECT_EQ(Src(a) + Failure("NOT SENT", SystemText(ERROR_SHARING_VIOLATION)) + Src(b) +
                    Cmd(layout.Plain() + L"/attach\"" + b + L"\" "),
                r.out);
      EXPECT_EQ(kNotAllDone, r.exitCode);
      EXPECT_EQ(0, Handed(layout.Log(), a));
      EXPECT_EQ(1, Handed(layout.Log(), b));
    }
    ChildResult r = layout.Run(L"a.txt proj /attach /nologo" + layout.Move());
    EXPECT_EQ(Src(a) + Cmd(layout.Plain() + L"/attach\"" + a + L"\" "), r.out);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(1, Handed(layout.Log(), a));
    EXPECT_EQ(Inventory(), Files(layout.in));
    EXPECT_EQ((Inventory{{L"a.txt", "partial"}, {L"b.txt", "b"}}), Files(layout.out));
  }
}

// What the mailer does to the move folder or to the files makes the move
// fail or succeed as the disk then says; nothing is lost either way. A slow
// mailer or one that fails by its own exit code counts as done; a mailer
// that crashed (an exception status) has not done its work: the file stays,
// named with the status.
TEST(FaultMove, MailerChangesTheFilesOrTheMoveFolder) {
  struct Case {
    const char* what;
    std::vector<std::wstring> env;   // "<in>" and "<out>" stand for the folders
    Inventory in, out;               // afterwards
    const char* outcome;             // failure line after the CMD line, or "":
                                     // "3": MOVE FAILED with that error,
                                     // "changed": NOT MOVED,
                                     // "0x...": MAILER CRASHED with that status
    DWORD exitCode;
  } cases[] = {
      // The run holds its move folder: it can be neither removed, renamed
      // nor replaced while the run lasts.
      {"move folder removed", {L"PELMO_REMOVE=<out>"}, {}, {{L"a.txt", "a"}}, "", 0},
      {"move folder renamed", {L"PELMO_RENAME=<out>><in>\\moved"}, {}, {{L"a.txt", "a"}}, "", 0},
      {"move folder replaced by a file", {L"PELMO_REPLACE=<out>"}, {}, {{L"a.txt", "a"}}, "", 0},
      // What no mailer read is never marked as sent: it stays for the next run.
      {"file replaced by the mailer", {L"PELMO_REPLACE=<in>\\a.txt"}, {{L"a.txt", "replaced"}},
       {}, "changed", 1},
      {"mailer takes its time and fails", {L"PELMO_WAIT_MS=1500", L"PELMO_EXIT=7"}, {},
       {{L"a.txt", "a"}}, "", 0},
      // A crashed mailer: a real access violation, then the statuses with
      // which the system ends a process for heap corruption, a fast fail, a
      // stack overflow, and an exception of a runtime (.NET's); its files
      // stay. A program's own -1 and the highest status that is no error
      // are exit codes like any other.
      {"mailer crashes", {L"PELMO_CRASH=1"}, {{L"a.txt", "a"}}, {}, "0xC0000005", 1},
      {"heap corruption", {L"PELMO_EXIT=0xC0000374"}, {{L"a.txt", "a"}}, {}, "0xC0000374", 1},
      {"fast fail", {L"PELMO_EXIT=0xC0000409"}, {{L"a.txt", "a"}}, {}, "0xC0000409", 1},
      {"stack overflow", {L"PELMO_EXIT=0xC00000FD"}, {{L"a.txt", "a"}}, {}, "0xC00000FD", 1},
      {"unhandled .NET exception", {L"PELMO_EXIT=0xE0434352"}, {{L"a.txt", "a"}}, {},
       "0xE0434352", 1},
      {"exit code -1", {L"PELMO_EXIT=0xFFFFFFFF"}, {}, {{L"a.txt", "a"}}, "", 0},
      {"a status of no error", {L"PELMO_EXIT=0xBFFFFFFF"}, {}, {{L"a.txt", "a"}}, "", 0},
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
    else if (std::string(c.outcome).compare(0, 2, "0x") == 0)
      expected += Failure("MAILER CRASHED", "The mailer ended with the exception status " +
                                                std::string(c.outcome) + ".");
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
                                   SystemText(c.error, layout.Mailer()));
      } else {
        expected = Src(layout.in + L"\\a.txt") + Cmd(layout.Plain());
        for (const wchar_t* name : {L"b.txt", L"c.txt"})
          expected += Src(layout.in + L"\\" + name) + Cmd(layout.Plain()) +
                      Failure("START FAILED", SystemText(c.error, layout.Mailer()));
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
    return layout.Mailer() + L" \"proj\" " + passThrough + L" /attach\"" + path + L"\" /text\"" +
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

// ---- A file is an identity, not a name ----

const char kGoneText[] = "The file no longer exists.";
const char kOtherRunText[] = "Another Spindrel run handed this file over.";
const char kSemicolonText[] = "The path holds a semicolon; such files are never handed over.";
const char kWaitingLine[] =
    "; waiting for it to end.\r\nThis run waits at most 2 minutes; Esc ends the wait sooner.\r\n\r\n";
std::string EarlierText(const std::wstring& earlier) {
  return "This file was handed over earlier in this run as \"" + Ansi(earlier) + "\".";
}

// Leftovers of a move in a folder: its work files.
bool HasWorkFiles(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\~sgmv*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

// The old form of a move record, as anyone can write it: the victim's path
// and its true numbers, which anyone can read.
std::string CraftedRecord(const std::wstring& victim, const std::wstring& name) {
  BY_HANDLE_FILE_INFORMATION info = {};
  HANDLE h = CreateFileW(victim.c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  wchar_t text[1024];
  const unsigned long long index =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  swprintf(text, 1024, L"Spindrel move 1\n%ls\n%ls\n%08X %016llX %016llX %016llX %08X %016llX\n",
           victim.c_str(), name.c_str(), static_cast<unsigned>(info.dwVolumeSerialNumber), index,
           (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
           (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
               info.ftLastWriteTime.dwLowDateTime,
           static_cast<unsigned>(info.dwVolumeSerialNumber), index);
  return std::string(reinterpret_cast<const char*>(text), wcslen(text) * sizeof(wchar_t));
}

// Writes into this account's store the record that a run killed in the
// middle of a move of source into folder would leave: the copy, now or
// later named copyName, is the file at copyPath.
bool WriteRecord(const std::wstring& source, const std::wstring& folder, const std::wstring& name,
                 const std::wstring& copyName, const std::wstring& copyPath) {
  MoveRecord record;
  uint32_t error = 0;
  if (!FileIdOf(String(folder.c_str()), record.folder, error) ||
      !FileStateOf(String(source.c_str()), record.sourceState, error) ||
      !FileIdOf(String(copyPath.c_str()), record.copy, error))
    return false;
  record.source = String(source.c_str());
  record.name = String(name.c_str());
  record.copyName = String(copyName.c_str());
  // The store that Spindrel's runs use.
  MoveRecords store(L"Spindrel");
  String path;
  return store.Write(record, path, error);
}

// Before each file's start: a file gone is named and not started; one file
// under two names (a hard link, a link to a file, a short name, two parts
// naming one folder by two spellings) is handed over once.
TEST(FaultIdentity, GoneAndNamedTwiceFiles) {
  // Without and with a move folder, the second file is removed by the
  // mailer's first run.
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "with /move" : "without /move");
    Layout layout;
    std::wstring a = layout.in + L"\\a.txt", b = layout.in + L"\\b.txt";
    ASSERT_TRUE(WriteFileBytes(a, "a"));
    ASSERT_TRUE(WriteFileBytes(b, "b"));
    ChildResult r = layout.Run(L"a.txt;b.txt proj /attach /nologo" + (move ? layout.Move() : L""),
                               {L"PELMO_REMOVE=" + b});
    EXPECT_EQ(Src(a) + Cmd(layout.Plain() + L"/attach\"" + a + L"\" ") + Src(b) +
                  Failure("NOT SENT", kGoneText),
              r.out);
    EXPECT_EQ(kNotAllDone, r.exitCode);
    EXPECT_EQ(1, Handed(layout.Log(), a));
    EXPECT_EQ(0, Handed(layout.Log(), b));
  }
  {
    SCOPED_TRACE("hard link");
    Layout layout;
    std::wstring a = layout.in + L"\\a.txt", b = layout.in + L"\\b.txt";
    ASSERT_TRUE(WriteFileBytes(a, "one file"));
    ASSERT_TRUE(CreateHardLinkW(b.c_str(), a.c_str(), nullptr));
    ChildResult r = layout.Run(L"a.txt;b.txt proj /attach /nologo" + layout.Move());
    EXPECT_EQ(Src(a) + Cmd(layout.Plain() + L"/attach\"" + a + L"\" ") + Src(b) +
                  Failure("SKIPPED", EarlierText(a)),
              r.out);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(1, Handed(layout.Log(), a) + Handed(layout.Log(), b));
    EXPECT_EQ((Inventory{{L"b.txt", "one file"}}), Files(layout.in));
    EXPECT_EQ((Inventory{{L"a.txt", "one file"}}), Files(layout.out));
  }
  {
    SCOPED_TRACE("link to a file, quiet");
    Layout layout;
    std::wstring a = layout.in + L"\\a.txt", c = layout.in + L"\\c.txt";
    ASSERT_TRUE(WriteFileBytes(a, "linked"));
    UnixLink link(L"a.txt", c);
    ASSERT_TRUE(PathExists(c));
    ChildResult r = layout.Run(L"a.txt;c.txt proj /attach /quiet");
    EXPECT_EQ(QuietFailure("SKIPPED", c, EarlierText(a)), r.out);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(1, Handed(layout.Log(), a));
    EXPECT_EQ(0, Handed(layout.Log(), c));
  }
  {
    SCOPED_TRACE("one folder in two parts, long and short name");
    Layout layout;
    ASSERT_TRUE(MakeFolder(layout.in + L"\\Long folder name"));
    std::wstring a = layout.in + L"\\Long folder name\\a.txt";
    ASSERT_TRUE(WriteFileBytes(a, "a"));
    std::wstring shortFolder = ShortForm(layout.in + L"\\Long folder name");
    ASSERT_NE(shortFolder, layout.in + L"\\Long folder name");
    ChildResult r = layout.Run(L"\"Long folder name\\a.txt;" + shortFolder +
                               L"\\*.txt\" proj /attach /nologo");
    std::wstring lower = a;
    CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
    EXPECT_EQ("The file \"" + Ansi(lower) + "\" occurs more than once.\r\n\r\n" + Src(a) +
                  Cmd(layout.Plain() + L"/attach\"" + a + L"\" "),
              r.out);
    EXPECT_EQ(0u, r.exitCode);
  }
}

// A file named like another file's short name: the second never replaces
// the first in the move folder, whatever names lead there.
TEST(FaultIdentity, ShortNameNeverReplacesAFileMovedThisRun) {
  Layout layout;
  ASSERT_TRUE(MakeFolder(layout.in + L"\\a"));
  ASSERT_TRUE(MakeFolder(layout.in + L"\\b"));
  std::wstring first = layout.in + L"\\a\\longfilename.txt";
  ASSERT_TRUE(WriteFileBytes(first, "long"));
  std::wstring shortForm = ShortForm(first);
  std::wstring shortName = shortForm.substr(shortForm.rfind(L'\\') + 1);
  ASSERT_NE(L"longfilename.txt", shortName);
  std::wstring second = layout.in + L"\\b\\" + shortName;
  ASSERT_TRUE(WriteFileBytes(second, "short"));
  ChildResult r = layout.Run(L"\"a\\*.txt;" + layout.in + L"\\b\\*.txt\" proj /nologo" + layout.Move());
  EXPECT_EQ(Src(first) + Cmd(layout.Plain()) + Src(second) + Failure("NOT SENT", kFilledText),
            r.out);
  EXPECT_EQ(kNotAllDone, r.exitCode);
  EXPECT_EQ((Inventory{{L"b\\" + shortName, "short"}}), Files(layout.in));
  EXPECT_EQ((Inventory{{L"longfilename.txt", "long"}}), Files(layout.out));
}

// The move folder inside the walked tree, named another way on the command
// line (a mapped drive letter, a link from outside the tree): never walked,
// so what was sent before is not sent again.
TEST(FaultIdentity, MoveFolderNamedAnotherWayIsNotWalked) {
  for (bool drive : {true, false}) {
    SCOPED_TRACE(drive ? "mapped drive" : "through a link outside the tree");
    Layout layout;
    std::wstring sent = layout.in + L"\\Sent Items";
    ASSERT_TRUE(MakeFolder(sent));
    ASSERT_TRUE(WriteFileBytes(sent + L"\\old.txt", "sent before"));
    ASSERT_TRUE(WriteFileBytes(layout.in + L"\\new.txt", "new"));
    std::unique_ptr<MappedDrive> mapped;
    std::unique_ptr<UnixLink> link;
    std::wstring moveFolder;
    if (drive) {
      mapped.reset(new MappedDrive(L'q', sent));
      ASSERT_TRUE(mapped->Made());
      moveFolder = mapped->Root();
    } else {
      // A folder above the move folder may be a link; the move folder
      // itself may not.
      link.reset(new UnixLink(L"in", layout.root / L"inlink"));
      ASSERT_TRUE(link->Made());
      moveFolder = layout.root / L"inlink\\Sent Items";
    }
    ChildResult r = layout.Run(L"\"*.txt /s\" proj /attach /nologo /move\"" + moveFolder + L"\"");
    EXPECT_EQ(0u, r.exitCode) << r.out;
    EXPECT_EQ(1, Handed(layout.Log(), layout.in + L"\\new.txt"));
    EXPECT_EQ(0, Handed(layout.Log(), sent + L"\\old.txt"));
    EXPECT_EQ((Inventory{{L"Sent Items\\new.txt", "new"}, {L"Sent Items\\old.txt", "sent before"}}),
              Files(layout.in));
  }
}

// What the mailer never read is never marked as sent: a file replaced
// while its mailer ran stays, named, for the next run.
TEST(FaultIdentity, FileReplacedDuringTheMailerStays) {
  Layout layout;
  std::wstring a = layout.in + L"\\a.txt";
  ASSERT_TRUE(WriteFileBytes(a, "old"));
  ASSERT_TRUE(WriteFileBytes(layout.in + L"\\a.new", "new version"));
  ChildResult r = layout.Run(L"a.txt proj /nologo /quiet" + layout.Move(),
                             {L"PELMO_WAIT_MS=300", L"PELMO_SWAP=" + layout.in + L"\\a.new>" + a});
  EXPECT_EQ(QuietFailure("NOT MOVED", a, kChangedText), r.out);
  EXPECT_EQ(kNotAllDone, r.exitCode);
  EXPECT_EQ((Inventory{{L"a.txt", "new version"}}), Files(layout.in));
  EXPECT_EQ(Inventory(), Files(layout.out));
}

// A mailer that ends with a loader status is a failed start: whether it
// gave up before its own code ran (a missing DLL) or did its work and then
// ended so, it is started once per file and never again in the run, and the
// file stays.
TEST(FaultIdentity, MailerThatEndsWithALoaderStatusIsStartedOnce) {
  struct Case {
    const char* what;
    bool noLoad;            // the mailer imports a DLL that is not there
    const wchar_t* status;  // else the stand-in logs, then ends with this
    DWORD error;
    int logged;             // log lines per file
  } cases[] = {
      {"missing DLL", true, L"", ERROR_MOD_NOT_FOUND, 0},
      {"logs, then a missing-DLL status", false, L"0xC0000135", ERROR_MOD_NOT_FOUND, 1},
      {"logs, then a missing-entry-point status", false, L"0xC0000139", ERROR_PROC_NOT_FOUND, 1},
      {"logs, then a wrong-image status", false, L"0xC000007B", ERROR_BAD_EXE_FORMAT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout layout;
    if (c.noLoad) {
      ASSERT_TRUE(CopyFileW(BinPath(L"pelmo_noload.exe").c_str(),
                            (layout.app + L"\\pelmo.exe").c_str(), FALSE));
    }
    std::wstring a = layout.in + L"\\a.txt", b = layout.in + L"\\b.txt";
    ASSERT_TRUE(WriteFileBytes(a, "a"));
    ASSERT_TRUE(WriteFileBytes(b, "b"));
    std::vector<std::wstring> env;
    if (!c.noLoad) env.push_back(std::wstring(L"PELMO_EXIT=") + c.status);
    ChildResult r = layout.Run(L"a.txt;b.txt proj /attach /nologo" + layout.Move(), env);
    std::string expected;
    for (const std::wstring& file : {a, b}) {
      expected += Src(file) + Cmd(layout.Plain() + L"/attach\"" + file + L"\" ") +
                  Failure("START FAILED", SystemText(c.error, layout.Mailer()));
    }
    EXPECT_EQ(expected, r.out);
    EXPECT_EQ(kNotAllDone, r.exitCode);
    EXPECT_EQ(c.logged, Handed(layout.Log(), a));
    EXPECT_EQ(c.logged, Handed(layout.Log(), b));
    EXPECT_EQ((Inventory{{L"a.txt", "a"}, {L"b.txt", "b"}}), Files(layout.in));
    EXPECT_EQ(Inventory(), Files(layout.out));
  }
}

// Files the pattern matches that are not handed over are named, never
// dropped without a word: a semicolon in the path, a folder whose name ends
// in a dot, a subfolder that cannot be searched.
TEST(FaultIdentity, NothingDroppedWithoutAWord) {
  Layout layout;
  std::wstring semi = layout.in + L"\\Report;v2.txt";
  ASSERT_TRUE(WriteFileBytes(semi, "semi"));
  ASSERT_TRUE(CreateDirectoryW(Raw(layout.in + L"\\sub.").c_str(), nullptr));
  std::wstring dotted = layout.in + L"\\sub.\\a.txt";
  ASSERT_TRUE(WriteRaw(dotted, "dotted"));
  ASSERT_TRUE(MakeFolder(layout.in + L"\\locked"));
  ASSERT_TRUE(WriteFileBytes(layout.in + L"\\locked\\c.txt", "locked"));
  ChildResult r;
  {
    Holder holder(layout.in + L"\\locked", layout.root / L"held.flag");
    ASSERT_TRUE(holder.Holding());
    r = layout.Run(L"\"*.txt /s\" proj /nologo /quiet" + layout.Move());
  }
  EXPECT_EQ(kNotAllDone, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find(QuietFailure("NOT SENT", semi, kSemicolonText))) << r.out;
  EXPECT_NE(std::string::npos, r.out.find(QuietFailure("NOT SENT", dotted, kAlteredText))) << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find(QuietFailure("NOT SEARCHED", layout.in + L"\\locked\\*.txt",
                                    SystemText(ERROR_SHARING_VIOLATION))))
      << r.out;
  EXPECT_EQ((Inventory{{L"Report;v2.txt", "semi"}, {L"sub.\\a.txt", "dotted"},
                       {L"locked\\c.txt", "locked"}}),
            Files(layout.in));
  EXPECT_EQ("", layout.Log());
}

// Two runs at once over one inbox and one move folder (named two ways):
// they take turns, every file is handed over exactly once, neither run
// reports a failure.
struct BackgroundRun {
  const Layout* layout = nullptr;
  std::wstring tail;
  std::vector<std::wstring> env;
  ChildResult result;
  HANDLE thread = nullptr;
  ChildOptions options;   // further options; env comes first
  static DWORD WINAPI Body(void* self) {
    BackgroundRun* run = static_cast<BackgroundRun*>(self);
    ChildOptions options = run->options;
    options.env.insert(options.env.begin(), run->env.begin(), run->env.end());
    run->result = run->layout->RunWith(run->tail, options);
    return 0;
  }
  void Start() { thread = CreateThread(nullptr, 0, Body, this, 0, nullptr); }
  void Wait() {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
};

TEST(FaultIdentity, TwoRunsAtOnceHandEachFileOverOnce) {
  Layout layout;
  Inventory files;
  for (int i = 0; i < 10; ++i) {
    std::wstring name = L"f" + std::to_wstring(i) + L".txt";
    files[name] = "file " + std::to_string(i);
    ASSERT_TRUE(WriteFileBytes(layout.in + L"\\" + name, files[name]));
  }
  BackgroundRun runs[2];
  const std::wstring moveFolders[2] = {layout.out, ShortForm(layout.root.path()) + L"\\out"};
  for (int i = 0; i < 2; ++i) {
    runs[i].layout = &layout;
    runs[i].tail = L"*.txt proj /attach /nologo /move\"" + moveFolders[i] + L"\"";
    runs[i].env = {L"PELMO_WAIT_MS=150"};
  }
  // The first run's first mailer waits until the second run says that it
  // waits for the first: the two overlap however slowly either starts.
  const std::wstring ready = layout.root / L"ready", go = layout.root / L"go";
  runs[0].env.push_back(L"PELMO_READY=" + ready);
  runs[0].env.push_back(L"PELMO_GO=" + go);
  HANDLE waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  runs[1].options.outputSignal = waiting;
  runs[1].options.outputSignalText = kWaitingLine;
  runs[0].Start();
  EXPECT_TRUE(WaitForPath(ready, 60000)) << "the first run's mailer did not start";
  runs[1].Start();
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(waiting, 60000))
      << "the second run did not say it waits";
  EXPECT_TRUE(WriteFileBytes(go, ""));
  runs[0].Wait();
  runs[1].Wait();
  CloseHandle(waiting);
  for (const BackgroundRun& run : runs) {
    EXPECT_EQ(0u, run.result.exitCode) << run.result.out;
    EXPECT_EQ(std::string::npos, run.result.out.find("FAILED")) << run.result.out;
  }
  // The second waited for the first, and only it.
  EXPECT_NE(std::string::npos, runs[1].result.out.find(kWaitingLine)) << runs[1].result.out;
  const int waited = (runs[0].result.out.find(kWaitingLine) != std::string::npos ? 1 : 0) +
                     (runs[1].result.out.find(kWaitingLine) != std::string::npos ? 1 : 0);
  EXPECT_EQ(1, waited) << runs[0].result.out << "---\n" << runs[1].result.out;
  for (const auto& file : files) EXPECT_EQ(1, Handed(layout.Log(), layout.in + L"\\" + file.first));
  EXPECT_EQ(Inventory(), Files(layout.in));
  EXPECT_EQ(files, Files(layout.out));
}

// A run that meets a file while another run hands it over says so and
// waits; once the other run has moved it, it is not sent again.
TEST(FaultIdentity, WaitForAnotherRunsFileIsNamed) {
  Layout layout;
  std::wstring a = layout.in + L"\\a.txt", ready = layout.root / L"ready";
  ASSERT_TRUE(WriteFileBytes(a, "a"));
  BackgroundRun first;
  first.layout = &layout;
  first.tail = L"a.txt proj /attach /nologo" + layout.Move();
  // The first run's mailer goes on once the second run says that it waits.
  const std::wstring go = layout.root / L"go";
  first.env = {L"PELMO_READY=" + ready, L"PELMO_GO=" + go};
  first.Start();
  EXPECT_TRUE(WaitForPath(ready, 60000)) << "the first run's mailer did not start";
  // No move folder: no lock of a move folder to wait on, only the file's.
  BackgroundRun run;
  run.layout = &layout;
  run.tail = L"a.txt proj /attach /nologo";
  HANDLE waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  run.options.outputSignal = waiting;
  run.options.outputSignalText = kWaitingLine;
  run.Start();
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(waiting, 60000))
      << "the second run did not say it waits";
  EXPECT_TRUE(WriteFileBytes(go, ""));
  run.Wait();
  first.Wait();
  CloseHandle(waiting);
  const ChildResult& second = run.result;
  EXPECT_EQ(Src(a) + "Another Spindrel run is handing over \"" + Ansi(a) + "\"" + kWaitingLine +
                Failure("SKIPPED", kOtherRunText),
            second.out);
  EXPECT_EQ(0u, second.exitCode);
  EXPECT_EQ(0u, first.result.exitCode) << first.result.out;
  EXPECT_EQ(1, Handed(layout.Log(), a));
  EXPECT_EQ((Inventory{{L"a.txt", "a"}}), Files(layout.out));
}

// A run killed while it copies a file to another volume leaves nothing
// behind; a run killed after the copy took its name but before the source
// was deleted is finished by the next run, which does not send it again.
TEST(FaultIdentity, KilledAcrossVolumesLeavesNothingHidden) {
  OtherVolume other;
  if (other.path().empty()) GTEST_SKIP() << "no second volume here";
  Layout layout;
  std::wstring big = layout.in + L"\\big.txt";
  {
    std::string block(1 << 20, 'x');
    HANDLE h = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD put = 0;
    for (int i = 0; i < 300; ++i) WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &put, nullptr);
    CloseHandle(h);
  }
  std::wstring line = L"\"" + layout.app + L"\\Spindrel.exe\" big.txt proj /quiet /move\"" +
                      other.path() + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  SetEnvironmentVariableW(L"PELMO_LOG", layout.log.c_str());
  ASSERT_TRUE(
      StartProcess(nullptr, &line[0], FALSE, 0, nullptr, layout.in.c_str(), &startup, &process));
  SetEnvironmentVariableW(L"PELMO_LOG", nullptr);
  bool sawCopy = false;
  for (int waited = 0; waited < 30000 && !sawCopy; ++waited) {
    sawCopy = HasWorkFiles(other.path());
    if (!sawCopy) Sleep(1);
  }
  TerminateProcess(process.hProcess, 9);
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  ASSERT_TRUE(sawCopy) << "the copy never showed";
  for (int waited = 0; waited < 3000 && HasWorkFiles(other.path()); waited += 50) Sleep(50);
  EXPECT_FALSE(HasWorkFiles(other.path()));
  EXPECT_EQ(300u << 20, Files(layout.in)[L"big.txt"].size());
  EXPECT_EQ(Inventory(), Files(other.path()));

  // The moment after the copy took its name: the copy in place, the source
  // still there and the record of the move in this account's store, as a
  // killed run leaves them.
  std::wstring a = layout.in + L"\\a.txt", placed = other.path() + L"\\a.txt";
  ASSERT_TRUE(WriteFileBytes(a, "sent"));
  ASSERT_TRUE(CopyFileW(a.c_str(), placed.c_str(), FALSE));
  ASSERT_TRUE(WriteRecord(a, other.path(), L"a.txt", L"~sgmv0000ABCD.tmp", placed));
  // And a copy that never took its name, of no record: not this run's.
  ASSERT_TRUE(WriteFileBytes(other.path() + L"\\~sgmv00001234.tmp", "partial"));
  DeleteFileW(layout.log.c_str());
  ChildResult r = layout.Run(L"*.txt proj /attach /nologo /move\"" + other.path() + L"\"");
  EXPECT_EQ("A run that ended early had moved \"" + Ansi(a) +
                "\" into the move folder; the original is removed now.\r\n\r\n" + Src(big) +
                Cmd(layout.Plain() + L"/attach\"" + big + L"\" "),
            r.out);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ(0, Handed(layout.Log(), a));
  EXPECT_EQ(Inventory(), Files(layout.in));
  Inventory moved = Files(other.path());
  EXPECT_EQ(3u, moved.size());
  EXPECT_EQ("sent", moved[L"a.txt"]);
  EXPECT_EQ("partial", moved[L"~sgmv00001234.tmp"]);
  EXPECT_EQ(300u << 20, moved[L"big.txt"].size());
}

// Names that fill their folder's limit move to another volume: the work
// names beside them are short.
TEST(FaultIdentity, LongNamesMoveAcrossVolumes) {
  OtherVolume other;
  if (other.path().empty()) GTEST_SKIP() << "no second volume here";
  Layout layout;
  std::wstring name = std::wstring(250, L'n') + L".txt";
  ASSERT_TRUE(WriteFileBytes(layout.in + L"\\" + name, "long"));
  ChildResult r = layout.Run(L"n*.txt proj /quiet /move\"" + other.path() + L"\"");
  EXPECT_EQ("", r.out);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ((Inventory{{name, "long"}}), Files(other.path()));
  EXPECT_EQ(Inventory(), Files(layout.in));
}

// Whether the notices name a part that reaches nothing that is there: a
// named file or folder that does not exist, or a pattern whose folder is
// not a folder that is there.
bool NamesAnOutage(const std::string& out) {
  const std::string pattern = "The file specification \"", noMatch = "\" does not match any files.";
  for (size_t start = 0, end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = out.substr(start, end - start);
    const std::string missing = "\" does not exist.";
    if (line.size() > missing.size() &&
        line.compare(line.size() - missing.size(), missing.size(), missing) == 0 &&
        line.find("pelmo.exe") == std::string::npos)
      return true;
    if (line.compare(0, pattern.size(), pattern) == 0 && line.size() > pattern.size() + noMatch.size()) {
      std::string part = line.substr(pattern.size(), line.size() - pattern.size() - noMatch.size());
      DWORD attributes = GetFileAttributesW(Widen(part.substr(0, part.rfind('\\'))).c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    }
  }
  return false;
}

namespace {

// Leaves value in the stack below the caller's frame, where the next calls'
// locals start out.
__attribute__((noinline)) void LayOnStack(HANDLE value) {
  volatile HANDLE slots[8192];
  for (volatile HANDLE& slot : slots) slot = value;
}

}  // namespace

// Under Wine a Linux program starts without a process handle, and the
// thread handle handed back is whatever lay on the stack: the helpers that
// run one (a link made and removed on the Linux side, as the random rounds
// do between making their job and waiting on it) close no handle of the
// test program, whatever value that is.
TEST(FaultSupport, LinuxHelpersCloseNoHandleOfTheTest) {
  TempDir dir;
  ProcessJob job;
  LayOnStack(job.handle());
  {
    UnixLink link(L"/tmp", dir / L"link");
    EXPECT_TRUE(link.Made());
    LayOnStack(job.handle());
  }
  EXPECT_TRUE(job.WaitUntilEmpty(0));
}

// Random command lines and specifications against a real folder tree, with
// random mailer faults; with a move folder, some rounds run two Spindrels at
// once, some kill the run part way, some swap the move folder for a link
// while the first mailer runs, and some hold a short-name twin of a file
// moved earlier. Bounded in count and time; set
// SG_SEED to repeat a run. Invariants: no crash, exit code 0 or 1 (1 exactly when a failure line
// or a notice of a part that reaches nothing was printed), every file exactly once in the source or the move folder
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
    // Some rounds hold what an attacker leaves: a record of the old form
    // naming a file outside both folders (in the inbox, as a file like any
    // other), a work name in the move folder that is a link to that file,
    // and a link to it in the inbox. The file outside never changes.
    const std::wstring outside = layout.root / L"outside";
    const std::wstring outsideFile = outside + L"\\victim.doc";
    std::vector<std::unique_ptr<UnixLink>> hostileLinks;
    std::set<std::wstring> linkNames;   // relative to their folder
    if (pick(3) == 0) {
      ASSERT_TRUE(MakeFolder(outside));
      ASSERT_TRUE(WriteFileBytes(outsideFile, "victim"));
      const std::wstring record = L"~sgmv0000AAAA.mov";
      const std::string bytes = CraftedRecord(outsideFile, L"a.txt");
      ASSERT_TRUE(WriteFileBytes(layout.in + L"\\" + record, bytes));
      files[record] = bytes;
      hostileLinks.emplace_back(new UnixLink(UnixPathOf(outsideFile), layout.out + L"\\~sgmv00000001.tmp"));
      hostileLinks.emplace_back(new UnixLink(UnixPathOf(outsideFile), layout.in + L"\\sub\\lnk.txt"));
      linkNames = {L"~sgmv00000001.tmp", L"sub\\lnk.txt"};
    }
    // Some rounds hold folder links: one to a folder outside both folders,
    // one back up the tree. Neither is entered, so nothing below them
    // reaches the mailer, and the folder outside stays as it was.
    const std::wstring away = layout.root / L"away";
    std::vector<std::unique_ptr<UnixLink>> folderLinks;
    if (pick(3) == 0) {
      ASSERT_TRUE(MakeFolder(away));
      ASSERT_TRUE(WriteFileBytes(away + L"\\a.txt", "away"));
      folderLinks.emplace_back(new UnixLink(UnixPathOf(away), layout.in + L"\\Other\\away"));
      folderLinks.emplace_back(new UnixLink(L"..", layout.in + L"\\sub\\up"));
      for (const auto& link : folderLinks) ASSERT_TRUE(link->Made());
    }
    bool move = pick(10) < 7;
    std::wstring tail = specifications[pick(12)] + L" proj /attach";
    for (const wchar_t* flag : flags)
      if (pick(3) == 0) tail += flag;
    if (move) tail += layout.Move();
    // Some rounds with a move folder hold a file moved by an earlier run
    // under a long name, and in the inbox a file named like its short
    // name there: the archived file never changes.
    const std::wstring archived = layout.out + L"\\longfilename.txt";
    bool twin = move && pick(4) == 0;
    if (twin) {
      ASSERT_TRUE(WriteFileBytes(archived, "archived"));
      const std::wstring shortForm = ShortForm(archived);
      const std::wstring shortName = shortForm.substr(shortForm.rfind(L'\\') + 1);
      ASSERT_NE(L"longfilename.txt", shortName);
      ASSERT_TRUE(WriteFileBytes(layout.in + L"\\" + shortName, "twin"));
      files[shortName] = "twin";
    }
    std::vector<std::wstring> env;
    // The mailer's own victim has a plain name: through the system's path
    // rules "trail." would reach its twin "trail" instead.
    std::wstring victim;
    for (const auto& file : files)
      if (victim.empty() && file.first.back() != L'.' && file.first.back() != L' ')
        victim = file.first;
    switch (victim.empty() ? 7 : pick(8)) {
      case 0: env.push_back(L"PELMO_REMOVE=" + layout.in + L"\\" + victim); break;
      case 1: env.push_back(L"PELMO_CRASH=1"); break;
      case 2: env.push_back(L"PELMO_EXIT=5"); break;
      case 3:
        env.push_back(L"PELMO_LOCK=" + layout.in + L"\\" + victim);
        env.push_back(L"PELMO_LOCK_MS=300");
        break;
      default: break;
    }
    SCOPED_TRACE(Narrow(tail));

    // With a move folder: sometimes two runs at once, sometimes one killed
    // part way; otherwise one run.
    const int mode = move ? pick(7) : 0;
    const std::wstring victimFolder = layout.root / L"victim";
    ASSERT_TRUE(MakeFolder(victimFolder));
    ASSERT_TRUE(WriteFileBytes(victimFolder + L"\\a.txt", "victim"));
    std::unique_ptr<UnixLink> swapLink;
    std::string envText;
    for (const std::wstring& e : env) envText += Narrow(e) + " ";
    SCOPED_TRACE("mode " + std::to_string(mode) + ", environment: " + envText);
    std::vector<ChildResult> results;
    ProcessJob job;   // every process of the round's runs
    if (mode == 4) {
      SCOPED_TRACE("two runs at once");
      BackgroundRun runs[2];
      for (BackgroundRun& run : runs) {
        run.layout = &layout;
        run.tail = tail;
        run.env = env;
        run.options.job = job.handle();
      }
      runs[0].Start();
      Sleep(static_cast<DWORD>(pick(200)));
      runs[1].Start();
      runs[0].Wait();
      runs[1].Wait();
      results = {runs[0].result, runs[1].result};
    } else if (mode == 5) {
      SCOPED_TRACE("killed part way");
      std::wstring line = L"\"" + layout.app + L"\\Spindrel.exe\" " + tail;
      std::vector<std::wstring> set = env;
      set.push_back(L"PELMO_LOG=" + layout.log);
      for (const std::wstring& e : set)
        SetEnvironmentVariableW(e.substr(0, e.find(L'=')).c_str(), e.substr(e.find(L'=') + 1).c_str());
      HANDLE process = job.Start(line, layout.in);
      for (const std::wstring& e : set) SetEnvironmentVariableW(e.substr(0, e.find(L'=')).c_str(), nullptr);
      ASSERT_TRUE(process);
      if (WaitForSingleObject(process, static_cast<DWORD>(pick(1500))) == WAIT_TIMEOUT)
        TerminateProcess(process, 9);
      WaitForSingleObject(process, 10000);
      CloseHandle(process);
      // Under Wine, now and then a stand-in mailer of the killed run stops
      // for good inside the system (one thread left, waiting on Wine's own
      // server) and never ends; seen only after a kill. What else a mailer
      // does ends well within a minute. After that bound only such mailers
      // may be left, and they are ended.
      if (!job.WaitUntilEmpty(60000)) {
        EXPECT_TRUE(job.OnlyProgram(L"pelmo.exe")) << "left of the killed run: " << job.Left();
        printf("note: mailers of the killed run stuck under Wine were ended: %s\n",
               job.Left().c_str());
        job.EndAll();
      }
    } else if (mode == 6) {
      SCOPED_TRACE("the move folder swapped for a link at the first mailer start");
      const std::wstring ready = layout.root / L"ready", go = layout.root / L"go";
      BackgroundRun run;
      run.layout = &layout;
      run.tail = tail;
      run.env = env;
      run.env.push_back(L"PELMO_READY=" + ready);
      run.env.push_back(L"PELMO_GO=" + go);
      run.options.job = job.handle();
      run.Start();
      bool ended = false;
      for (int waited = 0; waited < 30000 && !ended && !PathExists(ready); waited += 10)
        ended = WaitForSingleObject(run.thread, 10) == WAIT_OBJECT_0;
      if (PathExists(ready)) {
        ASSERT_TRUE(RenameOnUnixSide(layout.out, layout.root.path(), L"swapped"));
        swapLink.reset(new UnixLink(UnixPathOf(victimFolder), layout.out));
        ASSERT_TRUE(swapLink->Made());
      }
      ASSERT_TRUE(WriteFileBytes(go, ""));
      run.Wait();
      results.push_back(run.result);
      // The folder the run held comes back to its path for the checks.
      if (swapLink) {
        swapLink.reset();
        ASSERT_TRUE(RenameOnUnixSide(layout.root / L"swapped", layout.root.path(), L"out"));
      }
    } else {
      ChildOptions options;
      options.env = env;
      options.job = job.handle();
      results.push_back(layout.RunWith(tail, options));
    }
    // A mailer of a killed run ends on its own, and a holder a mailer left
    // running lets go after its time: the files are looked at once all ended.
    ASSERT_TRUE(job.WaitUntilEmpty(60000))
        << "processes of the round's runs did not end: " << job.Left();
    // What lay outside the move folder is as it was.
    EXPECT_EQ((Inventory{{L"a.txt", "victim"}}), Files(victimFolder));
    for (const ChildResult& r : results) {
      ASSERT_TRUE(r.started);
      ASSERT_FALSE(r.timedOut);
      bool failureLine = r.out.find("MOVE FAILED: ") != std::string::npos ||
                         r.out.find("NOT SENT: ") != std::string::npos ||
                         r.out.find("NOT MOVED: ") != std::string::npos ||
                         r.out.find("NOT SEARCHED: ") != std::string::npos ||
                         r.out.find("START FAILED: ") != std::string::npos ||
                         r.out.find("MAILER CRASHED: ") != std::string::npos ||
                         NamesAnOutage(r.out);
      EXPECT_EQ(failureLine ? 1u : 0u, r.exitCode) << r.out;
    }
    {
      // No work copy left behind (the attacker's link of that form aside).
      WIN32_FIND_DATAW data;
      HANDLE find = FindFirstFileW((layout.out + L"\\~sgmv*.tmp").c_str(), &data);
      if (find != INVALID_HANDLE_VALUE) {
        do {
          EXPECT_TRUE(linkNames.count(data.cFileName)) << Narrow(data.cFileName);
        } while (FindNextFileW(find, &data));
        FindClose(find);
      }
    }

    // Each file handed over at most once: its path after /attach".
    std::string log = layout.Log();
    if (!folderLinks.empty()) {
      EXPECT_EQ(std::string::npos, log.find("\\away\\")) << log;
      EXPECT_EQ(std::string::npos, log.find("\\up\\")) << log;
      EXPECT_EQ((Inventory{{L"a.txt", "away"}}), Files(away));
    }
    std::map<std::wstring, int> handed;
    for (const auto& file : files) {
      handed[file.first] = Handed(log, layout.in + L"\\" + file.first);
      std::string outputs;
      for (const ChildResult& r : results) outputs += "--- output:\n" + r.out;
      // Of two runs at once, the second sends again what the first handed
      // over but reported as not moved, as any later run would.
      int allowed = 1;
      if (results.size() == 2) {
        for (const ChildResult& r : results) {
          if (r.out.find("MOVE FAILED") != std::string::npos ||
              r.out.find("NOT MOVED") != std::string::npos ||
              r.out.find("MAILER CRASHED") != std::string::npos)
            allowed = 2;
        }
      }
      EXPECT_LE(handed[file.first], allowed)
          << Narrow(file.first) << "\n" << outputs << "--- log:\n" << log;
    }
    // Every file exactly once in one of the two folders, by its content;
    // the attacker's links are no files of the run, and what they lead to
    // is as it was.
    Inventory in = Files(layout.in), out = Files(layout.out);
    if (twin) {
      EXPECT_EQ("archived", out[L"longfilename.txt"]);
      out.erase(L"longfilename.txt");
    }
    if (!linkNames.empty()) {
      EXPECT_EQ("victim", ReadRaw(outsideFile));
      for (const std::wstring& name : linkNames) {
        in.erase(name);
        out.erase(name);
      }
    }
    std::multiset<std::string> seen;
    size_t expectedTotal = 0;
    for (const auto& f : in) seen.insert(f.second);
    for (const auto& f : out) seen.insert(f.second);
    // Names in any letter case, and how many files share each.
    std::map<std::wstring, int> nameCount;
    auto nameKey = [](const std::wstring& relative) {
      std::wstring key = relative.substr(relative.rfind(L'\\') + 1);
      CharLowerBuffW(&key[0], static_cast<DWORD>(key.size()));
      return key;
    };
    for (const auto& file : files) ++nameCount[nameKey(file.first)];
    for (const auto& file : files) {
      bool removedByMailer = !env.empty() && env[0] == L"PELMO_REMOVE=" + layout.in + L"\\" +
                                                           file.first && !log.empty();
      size_t expected = removedByMailer ? 0 : 1;
      // Of two runs one after the other, the second moves a file of a name
      // that the first filled in the move folder, replacing it there, as
      // any later run does.
      if (results.size() == 2 && nameCount[nameKey(file.first)] > 1 &&
          seen.count(file.second) == 0)
        expected = 0;
      expectedTotal += expected;
      EXPECT_EQ(expected, seen.count(file.second)) << Narrow(file.first) << "\nlog:\n" << log;
      // In the move folder only after it was handed over.
      std::wstring name = file.first.substr(file.first.rfind(L'\\') + 1);
      if (out.count(name) && out[name] == file.second) {
        EXPECT_GE(handed[file.first], 1);
      }
    }
    EXPECT_EQ(expectedTotal, seen.size());   // nothing else appeared
  }
}

// ---- A hand-over that cannot be turned against its user ----


// One row per attack: crafted records in the move folder or the inbox, links
// among the work names and in the inbox, a hard link already in the move
// folder, a link there to a read-only file outside, a work file in the
// inbox, a copy beside the recorded one. Each ends with every file once,
// intact, in its folder or the move folder, and the files outside both
// folders as they were, attributes included.
TEST(FaultHostile, NothingOutsideTheGivenFilesChanges) {
  struct Row {
    const char* what;
    // Makes the row's files and links; returns the tails of the runs.
    std::vector<std::wstring> (*setUp)(Layout& layout, const std::wstring& outside,
                                       std::vector<std::unique_ptr<UnixLink>>& links);
    DWORD exitCode;               // of the last run
    const char* line;             // a line the last run prints, or ""
    Inventory in, out;            // afterwards (out: with the work names left there)
  } rows[] = {
      {"a record in the move folder naming a file outside",
       [](Layout& layout, const std::wstring& outside, std::vector<std::unique_ptr<UnixLink>>&) {
         EXPECT_TRUE(WriteFileBytes(layout.out + L"\\a.txt", "old"));
         EXPECT_TRUE(WriteFileBytes(layout.out + L"\\~sgmv0000AAAA.mov",
                                    CraftedRecord(outside + L"\\secret.doc", L"a.txt")));
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\b.txt", "b"));
         return std::vector<std::wstring>{L"*.txt proj /nologo" + layout.Move()};
       },
       0, "", {}, {{L"a.txt", "old"}, {L"b.txt", "b"}, {L"~sgmv0000AAAA.mov", "*"}}},
      {"a record dropped into the inbox, two runs",
       [](Layout& layout, const std::wstring& outside, std::vector<std::unique_ptr<UnixLink>>&) {
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\~sgmv0000AAAA.mov",
                                    CraftedRecord(outside + L"\\secret.doc", L"a.txt")));
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
         const std::wstring tail = L"* proj /nologo" + layout.Move();
         return std::vector<std::wstring>{tail, tail};
       },
       0, "", {}, {{L"a.txt", "a"}, {L"~sgmv0000AAAA.mov", "*"}}},
      {"work names in the move folder that are links, one of them recorded",
       [](Layout& layout, const std::wstring& outside, std::vector<std::unique_ptr<UnixLink>>& links) {
         links.emplace_back(new UnixLink(UnixPathOf(outside + L"\\secret.doc"),
                                         layout.out + L"\\~sgmv00000001.tmp"));
         links.emplace_back(new UnixLink(UnixPathOf(outside + L"\\other.doc"),
                                         layout.out + L"\\~sgmv00000002.mov"));
         EXPECT_TRUE(PathExists(layout.out + L"\\~sgmv00000001.tmp"));
         EXPECT_TRUE(PathExists(layout.out + L"\\~sgmv00000002.mov"));
         // This account's own record, its copy's name now a link to a file
         // of the recorded identity.
         EXPECT_TRUE(WriteRecord(outside + L"\\other.doc", layout.out, L"x.txt",
                                 L"~sgmv00000001.tmp", outside + L"\\secret.doc"));
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\b.txt", "b"));
         return std::vector<std::wstring>{L"*.txt proj /nologo" + layout.Move()};
       },
       0, "", {},
       {{L"b.txt", "b"}, {L"~sgmv00000001.tmp", "secret"}, {L"~sgmv00000002.mov", "other"}}},
      {"a link in the inbox to a file elsewhere",
       [](Layout& layout, const std::wstring& outside, std::vector<std::unique_ptr<UnixLink>>& links) {
         links.emplace_back(new UnixLink(UnixPathOf(outside + L"\\secret.doc"),
                                         layout.in + L"\\link.txt"));
         EXPECT_TRUE(PathExists(layout.in + L"\\link.txt"));
         return std::vector<std::wstring>{L"link.txt proj /nologo" + layout.Move()};
       },
       kNotAllDone,
       "NOT MOVED: The path is a link to a file elsewhere; links are never moved.\r\n\r\n",
       {{L"link.txt", "secret"}}, {}},
      {"the move folder holds the file under the same name (a hard link)",
       [](Layout& layout, const std::wstring&, std::vector<std::unique_ptr<UnixLink>>&) {
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
         EXPECT_TRUE(CreateHardLinkW((layout.out + L"\\a.txt").c_str(),
                                     (layout.in + L"\\a.txt").c_str(), nullptr));
         const std::wstring tail = L"a.txt proj /nologo" + layout.Move();
         return std::vector<std::wstring>{tail};
       },
       0, "", {}, {{L"a.txt", "a"}}},
      {"the move folder holds a link of the same name to the file",
       [](Layout& layout, const std::wstring&, std::vector<std::unique_ptr<UnixLink>>& links) {
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
         links.emplace_back(new UnixLink(UnixPathOf(layout.in + L"\\a.txt"),
                                         layout.out + L"\\a.txt"));
         EXPECT_TRUE(PathExists(layout.out + L"\\a.txt"));
         return std::vector<std::wstring>{L"a.txt proj /nologo" + layout.Move()};
       },
       kNotAllDone, "MOVE FAILED: ", {{L"a.txt", "a"}}, {{L"a.txt", "a"}}},
      {"the move folder holds a link of the same name to a read-only file outside",
       [](Layout& layout, const std::wstring& outside, std::vector<std::unique_ptr<UnixLink>>& links) {
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
         EXPECT_TRUE(SetFileAttributesW((outside + L"\\secret.doc").c_str(), FILE_ATTRIBUTE_READONLY));
         links.emplace_back(new UnixLink(UnixPathOf(outside + L"\\secret.doc"),
                                         layout.out + L"\\a.txt"));
         EXPECT_TRUE(PathExists(layout.out + L"\\a.txt"));
         return std::vector<std::wstring>{L"a.txt proj /nologo" + layout.Move()};
       },
       0, "", {}, {{L"a.txt", "a"}}},
      {"a work file of another run in the inbox",
       [](Layout& layout, const std::wstring&, std::vector<std::unique_ptr<UnixLink>>&) {
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\~sgmv12345678.tmp", "half"));
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\c.txt", "c"));
         return std::vector<std::wstring>{L"* proj /nologo" + layout.Move()};
       },
       0, "", {{L"~sgmv12345678.tmp", "half"}}, {{L"c.txt", "c"}}},
      {"a recorded copy beside one of the next number",
       [](Layout& layout, const std::wstring&, std::vector<std::unique_ptr<UnixLink>>&) {
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\c.txt", "c"));
         EXPECT_TRUE(WriteFileBytes(layout.out + L"\\~sgmvD661F6E5.tmp", "c"));
         EXPECT_TRUE(WriteFileBytes(layout.out + L"\\~sgmvD661F6E6.tmp", "not ours"));
         EXPECT_TRUE(WriteRecord(layout.in + L"\\c.txt", layout.out, L"c.txt",
                                 L"~sgmvD661F6E5.tmp", layout.out + L"\\~sgmvD661F6E5.tmp"));
         return std::vector<std::wstring>{L"c.txt proj /nologo" + layout.Move()};
       },
       0, "", {}, {{L"c.txt", "c"}, {L"~sgmvD661F6E6.tmp", "not ours"}}},
      // Links and names met while walking.
      {"a folder link in the inbox to a folder elsewhere, walked with /s",
       [](Layout& layout, const std::wstring& outside, std::vector<std::unique_ptr<UnixLink>>& links) {
         links.emplace_back(new UnixLink(UnixPathOf(outside), layout.in + L"\\sub"));
         EXPECT_TRUE(PathExists(layout.in + L"\\sub\\secret.doc"));
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
         return std::vector<std::wstring>{L"\"* /s\" proj /attach /nologo" + layout.Move()};
       },
       kNotAllDone,
       "NOT SEARCHED: The folder is a link to a folder elsewhere; links met while searching are "
       "never followed.\r\n\r\n",
       {}, {{L"a.txt", "a"}}},
      {"a file link in the inbox that a pattern matches",
       [](Layout& layout, const std::wstring& outside, std::vector<std::unique_ptr<UnixLink>>& links) {
         links.emplace_back(new UnixLink(UnixPathOf(outside + L"\\secret.doc"),
                                         layout.in + L"\\link.txt"));
         EXPECT_TRUE(PathExists(layout.in + L"\\link.txt"));
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
         return std::vector<std::wstring>{L"*.txt proj /attach /nologo" + layout.Move()};
       },
       kNotAllDone,
       "NOT SENT: The path is a link to a file elsewhere; links met while searching are never "
       "handed over.\r\n\r\n",
       {{L"link.txt", "secret"}}, {{L"a.txt", "a"}}},
      {"a name Windows cannot hold, alone in the inbox",
       [](Layout& layout, const std::wstring&, std::vector<std::unique_ptr<UnixLink>>&) {
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\made", "star"));
         EXPECT_TRUE(RenameOnUnixSide(layout.in + L"\\made", layout.in, L"star*.txt"));
         return std::vector<std::wstring>{L"* proj /attach /nologo" + layout.Move()};
       },
       kNotAllDone,
       "NOT SENT: The name holds a character that Windows does not allow in names; such files "
       "are never handed over.\r\n\r\n",
       {{L"star*.txt", "star"}}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Layout layout;
    const std::wstring outside = layout.root / L"outside";
    ASSERT_TRUE(MakeFolder(outside));
    ASSERT_TRUE(WriteFileBytes(outside + L"\\secret.doc", "secret"));
    ASSERT_TRUE(WriteFileBytes(outside + L"\\other.doc", "other"));
    const Inventory outsideBefore = Files(outside);
    std::vector<std::unique_ptr<UnixLink>> links;
    const std::vector<std::wstring> tails = row.setUp(layout, outside, links);
    const DWORD secretAttributes = GetFileAttributesW((outside + L"\\secret.doc").c_str());
    ChildResult r;
    for (const std::wstring& tail : tails) r = layout.Run(tail);
    EXPECT_EQ(row.exitCode, r.exitCode) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("A run that ended early")) << r.out;
    if (*row.line) {
      EXPECT_NE(std::string::npos, r.out.find(row.line)) << r.out;
    }
    EXPECT_EQ(outsideBefore, Files(outside));
    EXPECT_EQ(secretAttributes, GetFileAttributesW((outside + L"\\secret.doc").c_str()));
    EXPECT_EQ(row.in, Files(layout.in)) << r.out;
    Inventory out = Files(layout.out);
    // A crafted record's bytes are its own business: only its place counts.
    for (auto& file : out)
      if (file.first.size() > 4 && file.first.substr(file.first.size() - 4) == L".mov" &&
          file.first.find(L"AAAA") != std::wstring::npos)
        file.second = "*";
    EXPECT_EQ(row.out, out) << r.out;
    // Every file handed over at most once over all runs.
    for (const auto& file : row.out)
      EXPECT_LE(Handed(layout.Log(), layout.in + L"\\" + file.first), 1) << Narrow(file.first);
  }
}

// Two volumes that share a serial number, with files and folders that share
// their indexes (under Wine every tmpfs mount does): a folder on each is
// searched, and a file moved onto the other volume leaves its folder,
// replacing the old file of its name there.
TEST(FaultHostile, VolumesWithOneSerialNumberAreTwo) {
  Layout layout;
  TmpfsMount first(layout.root / L"vol1"), second(layout.root / L"vol2"),
      moveTo(layout.root / L"vol3");
  if (!first.Made() || !second.Made() || !moveTo.Made())
    GTEST_SKIP() << "no tmpfs can be mounted here";
  // The first file of each mount gets the same index.
  ASSERT_TRUE(WriteFileBytes(layout.root / L"vol1\\f.txt", "first"));
  ASSERT_TRUE(WriteFileBytes(layout.root / L"vol2\\g.txt", "second"));
  ASSERT_TRUE(WriteFileBytes(layout.root / L"vol3\\f.txt", "old"));
  UnixLink one(UnixPathOf(layout.root / L"vol1"), layout.in + L"\\one");
  UnixLink two(UnixPathOf(layout.root / L"vol2"), layout.in + L"\\two");
  ASSERT_TRUE(one.Made() && two.Made());
  // Each named as a part's own folder: links met while walking are not
  // entered.
  ChildResult r = layout.Run(L"\"" + layout.in + L"\\one\\*.txt;" + layout.in +
                             L"\\two\\*.txt\" proj /attach /nologo /quiet /move\"" +
                             (layout.root / L"vol3") + L"\"");
  EXPECT_EQ("", r.out);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ(1, Handed(layout.Log(), layout.in + L"\\one\\f.txt"));
  EXPECT_EQ(1, Handed(layout.Log(), layout.in + L"\\two\\g.txt"));
  EXPECT_EQ(Inventory(), Files(layout.in));
  EXPECT_EQ((Inventory{{L"f.txt", "first"}, {L"g.txt", "second"}}), Files(layout.root / L"vol3"));
}

// ---- A crashed mailer, and waits that end by themselves ----

// Without a move folder, and quiet, a crashed mailer's file is named with
// the status and counted all the same; each file is handed over once and
// stays where it is.
TEST(FaultCrash, CrashedMailerCountsWithoutAMoveFolder) {
  Layout layout;
  const std::wstring a = layout.in + L"\\a.txt", b = layout.in + L"\\b.txt";
  ASSERT_TRUE(WriteFileBytes(a, "a"));
  ASSERT_TRUE(WriteFileBytes(b, "b"));
  ChildResult r = layout.Run(L"a.txt;b.txt proj /attach /quiet", {L"PELMO_CRASH=1"});
  const char reason[] = "The mailer ended with the exception status 0xC0000005.";
  EXPECT_EQ(QuietFailure("MAILER CRASHED", a, reason) + QuietFailure("MAILER CRASHED", b, reason),
            r.out);
  EXPECT_EQ(kNotAllDone, r.exitCode);
  EXPECT_EQ(1, Handed(layout.Log(), a));
  EXPECT_EQ(1, Handed(layout.Log(), b));
  EXPECT_EQ((Inventory{{L"a.txt", "a"}, {L"b.txt", "b"}}), Files(layout.in));
}

// A lock that no run gives up, squatted by a process that anyone may start
// (the names follow from file metadata that anyone can read), met by a run
// whose standard input is redirected, as a scheduled task's: the wait says
// how long it lasts and ends by itself; the file, or the move folder, is
// named, and the exit code says so. The tests shorten the bound of two
// minutes through the variable that only they set.
TEST(FaultWait, SquattedLocksEndTheWaitByThemselves) {
  struct Case {
    const char* what;
    bool moveFolder;   // else the first file's lock is squatted
    int seconds;       // the bound
    const char* bound;
  } cases[] = {
      {"the move folder's lock", true, 1, "1 second"},
      {"a file's lock", false, 2, "2 seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout layout;
    const std::wstring a = layout.in + L"\\a.txt", b = layout.in + L"\\b.txt";
    ASSERT_TRUE(WriteFileBytes(a, "a"));
    ASSERT_TRUE(WriteFileBytes(b, "b"));
    FileId id;
    uint32_t error = 0;
    ASSERT_TRUE(FileIdOf(String((c.moveFolder ? layout.out : a).c_str()), id, error));
    const String name = IdentityLockName(L"Spindrel", c.moveFolder ? L"move" : L"file", id);
    // Held by this process, which to Spindrel is a run that never ends.
    HANDLE squatter = CreateMutexW(nullptr, TRUE, name.TextW());
    ASSERT_NE(nullptr, squatter);
    ASSERT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    const DWORD start = GetTickCount();
    ChildResult r = layout.Run(L"a.txt;b.txt proj /attach /nologo" + layout.Move(),
                               {L"SG_TEST_LOCK_WAIT_SECONDS=" + std::to_wstring(c.seconds)});
    const DWORD took = GetTickCount() - start;
    CloseHandle(squatter);
    const std::string waits = "; waiting for it to end.\r\nThis run waits at most " +
                              std::string(c.bound) + "; Esc ends the wait sooner.\r\n\r\n";
    std::string expected;
    if (c.moveFolder) {
      expected = "Another Spindrel run is moving files into \"" + Ansi(layout.out) + "\"" + waits +
                 "Another Spindrel run was still moving files into \"" + Ansi(layout.out) +
                 "\" after " + c.bound + "; no file was sent.\r\n";
    } else {
      expected = Src(a) + "Another Spindrel run is handing over \"" + Ansi(a) + "\"" + waits +
                 Failure("NOT SENT",
                         "Another Spindrel run was still handing this file over after " +
                             std::string(c.bound) + ".") +
                 Src(b) + Cmd(layout.Plain() + L"/attach\"" + b + L"\" ");
    }
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(expected, r.out);
    EXPECT_EQ(kNotAllDone, r.exitCode);
    EXPECT_GE(took, static_cast<DWORD>(c.seconds) * 1000) << "the wait ended before its bound";
    EXPECT_EQ(0, Handed(layout.Log(), a));
    EXPECT_EQ(c.moveFolder ? 0 : 1, Handed(layout.Log(), b));
    if (c.moveFolder) {
      EXPECT_EQ((Inventory{{L"a.txt", "a"}, {L"b.txt", "b"}}), Files(layout.in));
      EXPECT_EQ(Inventory(), Files(layout.out));
    } else {
      EXPECT_EQ((Inventory{{L"a.txt", "a"}}), Files(layout.in));
      EXPECT_EQ((Inventory{{L"b.txt", "b"}}), Files(layout.out));
    }
  }
}

// ---- The move folder and the record store cannot be steered ----

const char kReplacedText[] = "The move folder is no longer the folder it was when the run began.";
const char kShortNameText[] = "The name is the short name of another file in the move folder.";

// Starts a holder of file that lets go by itself ms after it took the file,
// and waits until it has it.
bool HoldFor(const std::wstring& file, const std::wstring& flag, DWORD ms) {
  std::wstring line = L"\"" + BinPath(L"run_hold_driver.exe") + L"\" \"" + file + L"\" \"" + flag +
                      L"\" hold " + std::to_wstring(ms);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!StartProcess(nullptr, &line[0], FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  bool holding = false;
  for (int waited = 0; waited < 10000 && !holding; waited += 10) {
    holding = PathExists(flag);
    if (!holding && WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) break;
  }
  CloseHandle(process.hProcess);
  return holding;
}

// One row per attack on the move folder and per brief lock: the folder
// swapped for a link while the mailer runs (by a program, which the held
// folder refuses, and from outside Windows' sharing rules), a move folder
// that is a link from the start, a name that is the short name of a file
// moved earlier, a helper of the mailer and a scanner holding the file for
// less than the bound. Each ends with every file once, intact, in its
// folder or the move folder, the files outside as they were, and the exact
// output and exit code of the last run.
TEST(FaultHostile, MoveFolderCannotBeSteered) {
  using Links = std::vector<std::unique_ptr<UnixLink>>;
  struct Row {
    const char* what;
    // Makes the row's files, links and mailer settings; returns the tail
    // of the run.
    std::wstring (*setUp)(Layout& layout, const std::wstring& outside, Links& links,
                          std::vector<std::wstring>& env);
    // Done while the run's mailer waits (null: nothing).
    void (*during)(Layout& layout, const std::wstring& outside, Links& links);
    DWORD exitCode;
    std::string (*output)(const Layout& layout);
    Inventory in, out;   // afterwards (out: what the move folder's path shows)
  } rows[] = {
      {"the mailer renames the move folder away",
       [](Layout& layout, const std::wstring&, Links&, std::vector<std::wstring>& env) {
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
         env = {L"PELMO_RENAME=" + layout.out + L">" + (layout.root / L"away")};
         return L"a.txt proj /nologo" + layout.Move();
       },
       nullptr, 0,
       [](const Layout& layout) { return Src(layout.in + L"\\a.txt") + Cmd(layout.Plain()); },
       {}, {{L"a.txt", "a"}}},
      {"the move folder swapped for a link to a folder with a file of the name",
       [](Layout& layout, const std::wstring& outside, Links&, std::vector<std::wstring>&) {
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
         EXPECT_TRUE(WriteFileBytes(outside + L"\\a.txt", "victim"));
         return L"a.txt proj /nologo" + layout.Move();
       },
       [](Layout& layout, const std::wstring& outside, Links& links) {
         ASSERT_TRUE(RenameOnUnixSide(layout.out, layout.root.path(), L"away"));
         links.emplace_back(new UnixLink(UnixPathOf(outside), layout.out));
         ASSERT_TRUE(links.back()->Made());
       },
       kNotAllDone,
       [](const Layout& layout) {
         return Src(layout.in + L"\\a.txt") + Cmd(layout.Plain()) +
                Failure("NOT MOVED", kReplacedText);
       },
       {{L"a.txt", "a"}},
       {{L"a.txt", "victim"}, {L"other.doc", "other"}, {L"secret.doc", "secret"}}},
      {"the move folder a link from the start",
       [](Layout& layout, const std::wstring& outside, Links& links, std::vector<std::wstring>&) {
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
         EXPECT_TRUE(WriteFileBytes(outside + L"\\a.txt", "victim"));
         EXPECT_TRUE(RemoveDirectoryW(layout.out.c_str()));
         links.emplace_back(new UnixLink(UnixPathOf(outside), layout.out));
         EXPECT_TRUE(links.back()->Made());
         return L"a.txt proj /nologo" + layout.Move();
       },
       nullptr, 0xFFFFFFFFu,
       [](const Layout& layout) {
         return "\r\nThe move folder \"" + Ansi(layout.out) + "\" is a link to another folder.\r\n";
       },
       {{L"a.txt", "a"}},
       {{L"a.txt", "victim"}, {L"other.doc", "other"}, {L"secret.doc", "secret"}}},
      {"a name that is the short name of a file moved by an earlier run",
       [](Layout& layout, const std::wstring&, Links&, std::vector<std::wstring>&) {
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\longfilename.txt", "long"));
         EXPECT_EQ(0u, layout.Run(L"longfilename.txt proj /nologo" + layout.Move()).exitCode);
         const std::wstring shortForm = ShortForm(layout.out + L"\\longfilename.txt");
         const std::wstring shortName = shortForm.substr(shortForm.rfind(L'\\') + 1);
         EXPECT_NE(L"longfilename.txt", shortName);
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\" + shortName, "unrelated"));
         return shortName + L" proj /nologo" + layout.Move();
       },
       nullptr, kNotAllDone,
       [](const Layout& layout) {
         const std::wstring shortForm = ShortForm(layout.out + L"\\longfilename.txt");
         return Src(layout.in + shortForm.substr(shortForm.rfind(L'\\'))) + Cmd(layout.Plain()) +
                Failure("NOT MOVED", kShortNameText);
       },
       {{L"*short", "unrelated"}}, {{L"longfilename.txt", "long"}}},
      {"a helper of the mailer holds the file for 1.5 s",
       [](Layout& layout, const std::wstring&, Links&, std::vector<std::wstring>& env) {
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
         env = {L"PELMO_LOCK=" + layout.in + L"\\a.txt", L"PELMO_LOCK_MS=1500"};
         return L"a.txt proj /nologo" + layout.Move();
       },
       nullptr, 0,
       [](const Layout& layout) { return Src(layout.in + L"\\a.txt") + Cmd(layout.Plain()); },
       {}, {{L"a.txt", "a"}}},
      {"a scanner holds the file for the run's first 0.8 s",
       [](Layout& layout, const std::wstring&, Links&, std::vector<std::wstring>&) {
         EXPECT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
         EXPECT_TRUE(HoldFor(layout.in + L"\\a.txt", layout.root / L"scanner.flag", 800))
             << "the scanner never took the file";
         return L"a.txt proj /nologo" + layout.Move();
       },
       nullptr, 0,
       [](const Layout& layout) { return Src(layout.in + L"\\a.txt") + Cmd(layout.Plain()); },
       {}, {{L"a.txt", "a"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Layout layout;
    const std::wstring outside = layout.root / L"outside";
    ASSERT_TRUE(MakeFolder(outside));
    ASSERT_TRUE(WriteFileBytes(outside + L"\\secret.doc", "secret"));
    ASSERT_TRUE(WriteFileBytes(outside + L"\\other.doc", "other"));
    Links links;
    std::vector<std::wstring> env;
    const std::wstring tail = row.setUp(layout, outside, links, env);
    const Inventory outsideBefore = Files(outside);
    DeleteFileW(layout.log.c_str());
    ChildResult r;
    if (row.during) {
      const std::wstring ready = layout.root / L"ready", go = layout.root / L"go";
      BackgroundRun run;
      run.layout = &layout;
      run.tail = tail;
      run.env = env;
      run.env.push_back(L"PELMO_READY=" + ready);
      run.env.push_back(L"PELMO_GO=" + go);
      run.Start();
      EXPECT_TRUE(WaitForPath(ready, 30000)) << "the mailer never started";
      row.during(layout, outside, links);
      EXPECT_TRUE(WriteFileBytes(go, ""));
      run.Wait();
      r = run.result;
    } else {
      r = layout.Run(tail, env);
    }
    EXPECT_EQ(row.output(layout), r.out);
    EXPECT_EQ(row.exitCode, r.exitCode);
    EXPECT_EQ(outsideBefore, Files(outside));
    Inventory in = Files(layout.in);
    // A name of the run's own making ("*short") stands for the one name
    // left in the inbox.
    if (row.in.size() == 1 && row.in.begin()->first == L"*short" && in.size() == 1) {
      EXPECT_EQ(row.in.begin()->second, in.begin()->second);
    } else {
      EXPECT_EQ(row.in, in);
    }
    EXPECT_EQ(row.out, Files(layout.out));
    // Handed over once, whatever became of the move; never when the run
    // refused to begin.
    const std::string log = layout.Log();
    EXPECT_EQ(row.exitCode == 0xFFFFFFFFu ? 0 : 1, static_cast<int>(std::count(log.begin(), log.end(), '\n')));
  }
}

// The record store of this account is used only where only the account
// can write: a store that is a link (to a folder another account can
// write, with a record planted there) finishes nothing, and the run says
// so; a store that cannot be made is named with its path when a move needs
// it.
TEST(FaultHostile, RecordStoreOnlyWhereOnlyTheAccountWrites) {
  String storeText;
  {
    MoveRecords store(L"Spindrel");
    storeText = store.Folder();
  }
  const std::wstring store(storeText.TextW());
  const std::wstring ownerFolder = store.substr(0, store.rfind(L'\\'));
  ASSERT_FALSE(store.empty());
  for (bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "the store a link" : "the owner's folder a file");
    OtherVolume other;
    if (!linked && other.path().empty()) GTEST_SKIP() << "no second volume here";
    Layout layout;
    const std::wstring outside = layout.root / L"outside";
    ASSERT_TRUE(MakeFolder(outside + L"\\store"));
    ASSERT_TRUE(WriteFileBytes(outside + L"\\secret.doc", "secret"));
    // The account's own store steps aside for the case, and comes back.
    const std::wstring moved = linked ? store : ownerFolder;
    const std::wstring aside = moved + L".aside";
    ASSERT_TRUE(MoveFileW(moved.c_str(), aside.c_str()));
    std::unique_ptr<UnixLink> link;
    std::string expected;
    std::wstring tail;
    if (linked) {
      link.reset(new UnixLink(UnixPathOf(outside + L"\\store"), store));
      ASSERT_TRUE(link->Made());
      // A true record of a move into the move folder, planted by whoever
      // may write where the link leads: finished, it would delete the
      // file outside.
      ASSERT_TRUE(WriteFileBytes(layout.out + L"\\a.txt", "old"));
      MoveRecord record;
      uint32_t error = 0;
      ASSERT_TRUE(FileIdOf(String(layout.out.c_str()), record.folder, error));
      ASSERT_TRUE(FileStateOf(String((outside + L"\\secret.doc").c_str()), record.sourceState, error));
      ASSERT_TRUE(FileIdOf(String((layout.out + L"\\a.txt").c_str()), record.copy, error));
      record.source = String((outside + L"\\secret.doc").c_str());
      record.name = String(L"a.txt");
      record.copyName = String(L"~sgmv00000001.tmp");
      MoveRecords planted(L"Spindrel", String((outside + L"\\store").c_str()));
      String path;
      ASSERT_TRUE(planted.Write(record, path, error));
      ASSERT_TRUE(WriteFileBytes(layout.in + L"\\b.txt", "b"));
      tail = L"b.txt proj /nologo" + layout.Move();
      expected = "The folder of move records \"" + Ansi(store) +
                 "\" is a link; the moves recorded there are not finished.\r\n\r\n" +
                 Src(layout.in + L"\\b.txt") + Cmd(layout.Plain());
    } else {
      ASSERT_TRUE(WriteFileBytes(ownerFolder, "a file where the folder goes"));
      ASSERT_TRUE(WriteFileBytes(layout.in + L"\\b.txt", "b"));
      tail = L"b.txt proj /nologo /move\"" + other.path() + L"\"";
      expected = Src(layout.in + L"\\b.txt") + Cmd(layout.Plain()) +
                 Failure("MOVE FAILED", "The folder of move records \"" + Ansi(store) +
                                            "\" cannot be made: " + SystemText(ERROR_PATH_NOT_FOUND));
    }
    const Inventory outsideBefore = Files(outside);
    ChildResult r = layout.Run(tail);
    // While the store is a link, a move to another drive, which would need
    // a record, is not made.
    ChildResult across;
    if (linked && !other.path().empty()) {
      ASSERT_TRUE(WriteFileBytes(layout.in + L"\\c.txt", "c"));
      across = layout.Run(L"c.txt proj /nologo /move\"" + other.path() + L"\"");
    }
    link.reset();
    if (!linked) DeleteFileW(ownerFolder.c_str());
    ASSERT_TRUE(MoveFileW(aside.c_str(), moved.c_str()));
    EXPECT_EQ(expected, r.out);
    EXPECT_EQ(linked ? 0u : kNotAllDone, r.exitCode);
    EXPECT_EQ(outsideBefore, Files(outside));
    if (linked && !other.path().empty()) {
      EXPECT_EQ(Src(layout.in + L"\\c.txt") + Cmd(layout.Plain()) +
                    Failure("NOT MOVED", "The folder of move records \"" + Ansi(store) +
                                             "\" is a link; no move to another drive is made "
                                             "without its record."),
                across.out);
      EXPECT_EQ(kNotAllDone, across.exitCode);
      EXPECT_EQ(Inventory(), Files(other.path()));
      EXPECT_EQ((Inventory{{L"c.txt", "c"}}), Files(layout.in));
      DeleteFileW((layout.in + L"\\c.txt").c_str());
    }
    EXPECT_EQ(linked ? Inventory() : (Inventory{{L"b.txt", "b"}}), Files(layout.in));
    if (linked) {
      EXPECT_EQ((Inventory{{L"a.txt", "old"}, {L"b.txt", "b"}}), Files(layout.out));
    } else {
      EXPECT_EQ(Inventory(), Files(other.path()));
    }
    // One mailer start per run.
    const std::string log = layout.Log();
    EXPECT_EQ(across.started ? 2 : 1, static_cast<int>(std::count(log.begin(), log.end(), '\n')));
  }
}
