// Every outcome of one file, in this process: the run over the files on a
// host of the test's own, which decides what the mailer does, which keys are
// pressed and how long the waits for another run last (no time passes: the
// waits are counted). Another run is a thread of this process that holds the
// machine-wide lock. The files are real, and the output is read whole.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../core/console_capture.h"
#include "sg_core.h"
#include "sg_layout.h"
#include "sg_test_support.h"
#include "spindrel/run.h"

namespace {

constexpr uint32_t kEscape = 27;

// A host that runs no program: the mailer is a function of the test.
class ScriptedHost : public RunHost {
 public:
  // What the mailer does with its command line; answers whether it was
  // started, with its exit status or the reason it was not.
  std::function<bool(const std::wstring& command, uint32_t& status, uint32_t& error)> mailer;
  // Called at each wait with the time waited so far; answers true when the
  // other run has let go.
  std::function<bool(uint32_t waitedMs)> otherRunDone;
  // The keys, one for each look at the keyboard, in turn (0: none).
  std::vector<uint32_t> keys;

  std::vector<std::wstring> started;
  uint32_t waitedMs = 0;

  bool RunMailer(const String& /*mailer*/, const String& command, uint32_t& status,
                 uint32_t& error) override {
    started.emplace_back(command.TextW());
    status = 0;
    return mailer ? mailer(started.back(), status, error) : true;
  }
  uint32_t PollKey() override {
    if (polls_ >= keys.size()) return 0;
    return keys[polls_++];
  }
  void DiscardPendingInput() override {}
  bool WaitForLock(MachineLock& lock, uint32_t ms, uint32_t& error) override {
    if (otherRunDone && otherRunDone(waitedMs)) return lock.Wait(10000, error);
    waitedMs += ms;
    error = ERROR_TIMEOUT;
    return false;
  }
  uint32_t LockWaitBoundSeconds() override { return 120; }

 private:
  size_t polls_ = 0;
};

// Another run: a thread that holds the lock of one file or folder until it
// is told to let go, doing first what the test gives it.
class OtherRun {
 public:
  OtherRun(const wchar_t* kind, const std::wstring& path) {
    FileId id;
    uint32_t error = 0;
    EXPECT_TRUE(FileIdOf(String(path.c_str()), id, error));
    name_ = IdentityLockName(L"Spindrel", kind, id).TextW();
    taken_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Hold, this, 0, nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(taken_, 10000)) << "the other run took no lock";
  }
  ~OtherRun() {
    LetGo();
    WaitForSingleObject(thread_, 10000);
    CloseHandle(thread_);
    CloseHandle(taken_);
    CloseHandle(release_);
  }
  // Lets the lock go, once the thread has done what it had to; waits until
  // it has.
  void LetGo(std::function<void()> before = nullptr) {
    if (done_) return;
    done_ = true;
    before_ = std::move(before);
    SetEvent(release_);
    WaitForSingleObject(thread_, 10000);
  }

 private:
  static DWORD WINAPI Hold(void* context) {
    OtherRun* self = static_cast<OtherRun*>(context);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, self->name_.c_str());
    SetEvent(self->taken_);
    WaitForSingleObject(self->release_, INFINITE);
    if (self->before_) self->before_();
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
  }

  std::wstring name_;
  HANDLE taken_ = nullptr, release_ = nullptr, thread_ = nullptr;
  std::function<void()> before_;
  bool done_ = false;
};

using Inventory = std::map<std::wstring, std::string>;

Inventory FilesIn(const std::wstring& folder, const std::wstring& relative = L"") {
  Inventory out;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((L"\\\\?\\" + folder + relative + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = relative + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      for (const auto& entry : FilesIn(folder, path)) out.insert(entry);
    } else {
      std::string bytes;
      ReadFileBytes(L"\\\\?\\" + folder + path, &bytes);
      out[path.substr(1)] = bytes;
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return out;
}

// One run's folders, and the lines it writes.
struct Trial {
  Trial() {
    EXPECT_TRUE(MakeFolder(in));
    EXPECT_TRUE(MakeFolder(out));
    EXPECT_TRUE(MakeFolder(elsewhere));
  }
  std::wstring File(const std::wstring& name) const { return in + L"\\" + name; }
  std::wstring Command(const std::wstring& file) const {
    return mailer + L" \"proj\"  /attach\"" + file + L"\" ";
  }
  std::string Src(const std::wstring& file) const { return "SRC: " + Ansi(file) + "\r\n"; }
  std::string Sent(const std::wstring& file) const {
    return Src(file) + "CMD: " + Ansi(Command(file)) + "\r\n";
  }
  // Runs over the files that pattern names (relative to in) with /attach
  // and, unless noMove, a move into out.
  int Go(const std::wstring& pattern, bool noMove = false, const std::wstring& passThrough = L"") {
    RunSettings settings;
    settings.fileSpecification = String((in + L"\\" + pattern).c_str());
    settings.project = String(L"proj");
    settings.passThrough = String(passThrough.c_str());
    if (!noMove) settings.moveFolder = String(out.c_str());
    settings.attach = true;
    settings.nologo = true;
    CapturedOutput captured;
    const int code = RunSpindrel(settings, host);
    output = captured.Take();
    return code;
  }

  TempDir root;
  std::wstring in = root / L"in", out = root / L"out", elsewhere = root / L"elsewhere";
  std::wstring mailer = ShortForm(BinPath(L"pelmo.exe"));
  ScriptedHost host;
  std::string output;
};

std::string Failure(const std::string& tag, const std::string& reason) {
  return tag + ": " + reason + "\r\n\r\n";
}

const char kWaitLine[] = "This run waits at most 2 minutes; Esc ends the wait sooner.\r\n\r\n";

}  // namespace

// The outcomes of a file that the mailer gets: each line of the guide's list
// that follows the start, and the file where it belongs afterwards.
TEST(RunOutcomes, WhatTheMailerDoes) {
  struct Case {
    const char* what;
    // What the mailer does with a.txt (the run's only file); may be empty.
    std::function<bool(Trial&, uint32_t& status, uint32_t& error)> mailer;
    std::function<std::string(const Trial&)> lines;   // after SRC and CMD
    int code;
    bool moved;
    const char* content;   // a.txt's afterwards
  } cases[] = {
      {"sent and moved", nullptr, [](const Trial&) { return std::string(); }, 0, true, "a"},
      {"an ordinary failure status is the mailer's own concern",
       [](Trial&, uint32_t& status, uint32_t&) { status = 3; return true; },
       [](const Trial&) { return std::string(); }, 0, true, "a"},
      {"the start refused",
       [](Trial&, uint32_t&, uint32_t& error) { error = ERROR_ACCESS_DENIED; return false; },
       [](const Trial&) { return Failure("START FAILED", SystemText(ERROR_ACCESS_DENIED)); }, 1,
       false, "a"},
      {"the mailer crashed",
       [](Trial&, uint32_t& status, uint32_t&) { status = 0xC0000005; return true; },
       [](const Trial&) {
         return Failure("MAILER CRASHED", "The mailer ended with the exception status 0xC0000005.");
       },
       1, false, "a"},
      {"the file changed while the mailer ran",
       [](Trial& run, uint32_t&, uint32_t&) { return WriteFileBytes(run.File(L"a.txt"), "a2"); },
       [](const Trial&) {
         return Failure("NOT MOVED", "The file was changed or replaced while the mailer ran.");
       },
       1, false, "a2"},
      {"the file replaced while the mailer ran",
       [](Trial& run, uint32_t&, uint32_t&) {
         return MoveFileW(run.File(L"a.txt").c_str(), (run.elsewhere + L"\\a.txt").c_str()) &&
                WriteFileBytes(run.File(L"a.txt"), "a");
       },
       [](const Trial&) {
         return Failure("NOT MOVED", "The file was changed or replaced while the mailer ran.");
       },
       1, false, "a"},
  };
  // Into a move folder on the same volume, and on another one, where the
  // move is a copy under a work name: the same lines, and nothing of the
  // copy left whatever became of the file.
  OtherVolume other;
  int trial = 0;
  for (const bool otherVolume : {false, true}) {
    if (otherVolume && other.path().empty()) continue;   // no second volume here
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (otherVolume ? ", to another volume" : ""));
      Trial run;
      if (otherVolume) {
        run.out = other.path() + L"\\out" + std::to_wstring(++trial);
        ASSERT_TRUE(MakeFolder(run.out));
      }
      ASSERT_TRUE(WriteFileBytes(run.File(L"a.txt"), "a"));
      if (c.mailer)
        run.host.mailer = [&](const std::wstring&, uint32_t& status, uint32_t& error) {
          return c.mailer(run, status, error);
        };
      EXPECT_EQ(c.code, run.Go(L"*.txt"));
      EXPECT_EQ(run.Sent(run.File(L"a.txt")) + c.lines(run), run.output);
      EXPECT_EQ(std::vector<std::wstring>{run.Command(run.File(L"a.txt"))}, run.host.started);
      const Inventory file{{L"a.txt", c.content}};
      EXPECT_EQ(c.moved ? Inventory() : file, FilesIn(run.in));
      EXPECT_EQ(c.moved ? file : Inventory(), FilesIn(run.out));
    }
  }
}

// A file held by the mailer's helper past the mailer's end cannot be moved;
// it stays, and so does every other file.
TEST(RunOutcomes, HeldByTheMailerPastItsEnd) {
  Trial run;
  ASSERT_TRUE(WriteFileBytes(run.File(L"a.txt"), "a"));
  HANDLE held = INVALID_HANDLE_VALUE;
  run.host.mailer = [&](const std::wstring&, uint32_t&, uint32_t&) {
    held = CreateFileW(run.File(L"a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
    return held != INVALID_HANDLE_VALUE;
  };
  EXPECT_EQ(1, run.Go(L"*.txt"));
  CloseHandle(held);
  EXPECT_EQ(run.Sent(run.File(L"a.txt")) + Failure("MOVE FAILED", SystemText(ERROR_SHARING_VIOLATION)),
            run.output);
  EXPECT_EQ((Inventory{{L"a.txt", "a"}}), FilesIn(run.in));
  EXPECT_EQ(Inventory(), FilesIn(run.out));
}

// The outcomes of a file that the mailer never gets, or gets once under two
// names: what the walk and the checks before the start decide.
TEST(RunOutcomes, BeforeTheStart) {
  Trial run;
  // The first file's mailer removes the second before its turn.
  ASSERT_TRUE(WriteFileBytes(run.File(L"a.txt"), "a"));
  ASSERT_TRUE(WriteFileBytes(run.File(L"b.txt"), "b"));
  run.host.mailer = [&](const std::wstring&, uint32_t&, uint32_t&) {
    return DeleteFileW(run.File(L"b.txt").c_str()) != FALSE;
  };
  EXPECT_EQ(1, run.Go(L"*.txt"));
  EXPECT_EQ(run.Sent(run.File(L"a.txt")) + run.Src(run.File(L"b.txt")) +
                Failure("NOT SENT", "The file no longer exists."),
            run.output);
  EXPECT_EQ((Inventory{{L"a.txt", "a"}}), FilesIn(run.out));
}

TEST(RunOutcomes, StillBeingWritten) {
  Trial run;
  ASSERT_TRUE(WriteFileBytes(run.File(L"a.txt"), "a"));
  HANDLE writer = CreateFileW(run.File(L"a.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, writer);
  EXPECT_EQ(1, run.Go(L"*.txt"));
  CloseHandle(writer);
  EXPECT_EQ(run.Src(run.File(L"a.txt")) + Failure("NOT SENT", SystemText(ERROR_SHARING_VIOLATION)),
            run.output);
  EXPECT_TRUE(run.host.started.empty());
  EXPECT_EQ((Inventory{{L"a.txt", "a"}}), FilesIn(run.in));
}

TEST(RunOutcomes, CommandLineTooLong) {
  Trial run;
  ASSERT_TRUE(WriteFileBytes(run.File(L"a.txt"), "a"));
  const std::wstring pass(33000, L'p');
  EXPECT_EQ(1, run.Go(L"*.txt", false, pass + L" "));
  const std::wstring command =
      run.mailer + L" \"proj\" " + pass + L"  /attach\"" + run.File(L"a.txt") + L"\" ";
  EXPECT_EQ(run.Src(run.File(L"a.txt")) +
                Failure("NOT SENT", "The command line is " + std::to_string(command.size()) +
                                        " characters long; the system accepts at most 32766."),
            run.output);
  EXPECT_TRUE(run.host.started.empty());
  EXPECT_EQ((Inventory{{L"a.txt", "a"}}), FilesIn(run.in));
}

TEST(RunOutcomes, NamesThatAreNeverHandedOver) {
  Trial run;
  // A name the system would read as another ("a." as "a"), and a folder
  // whose name holds the separator of the parts of a file list.
  ASSERT_TRUE(WriteFileBytes(L"\\\\?\\" + run.File(L"a."), "dot"));
  ASSERT_TRUE(MakeFolder(run.File(L"x;y")));
  ASSERT_TRUE(WriteFileBytes(run.File(L"x;y\\b"), "semicolon"));
  ASSERT_TRUE(WriteFileBytes(run.File(L"c"), "c"));
  EXPECT_EQ(1, run.Go(L"* /s"));
  EXPECT_EQ(run.Src(run.File(L"a.")) +
                Failure("NOT SENT",
                        "The name ends in a dot or a space, which the system would read as "
                        "another name.") +
                run.Sent(run.File(L"c")) + run.Src(run.File(L"x;y\\b")) +
                Failure("NOT SENT", "The path holds a semicolon; such files are never handed over."),
            run.output);
  EXPECT_EQ(std::vector<std::wstring>{run.Command(run.File(L"c"))}, run.host.started);
  EXPECT_EQ((Inventory{{L"a.", "dot"}, {L"x;y\\b", "semicolon"}}), FilesIn(run.in));
  EXPECT_EQ((Inventory{{L"c", "c"}}), FilesIn(run.out));
}

TEST(RunOutcomes, OneNameInTheMoveFolderAndOneFileUnderTwoNames) {
  Trial run;
  ASSERT_TRUE(MakeFolder(run.File(L"x")));
  ASSERT_TRUE(MakeFolder(run.File(L"y")));
  ASSERT_TRUE(WriteFileBytes(run.File(L"x\\a.txt"), "x"));
  ASSERT_TRUE(WriteFileBytes(run.File(L"y\\A.TXT"), "y"));
  ASSERT_TRUE(CreateHardLinkW(run.File(L"y\\twin.txt").c_str(), run.File(L"x\\a.txt").c_str(),
                              nullptr));
  EXPECT_EQ(1, run.Go(L"*.txt /s"));
  EXPECT_EQ(run.Sent(run.File(L"x\\a.txt")) + run.Src(run.File(L"y\\A.TXT")) +
                Failure("NOT SENT",
                        "A file of this name was moved into the move folder earlier in this run.") +
                run.Src(run.File(L"y\\twin.txt")) +
                Failure("SKIPPED", "This file was handed over earlier in this run as \"" +
                                       Ansi(run.File(L"x\\a.txt")) + "\"."),
            run.output);
  EXPECT_EQ((Inventory{{L"y\\A.TXT", "y"}, {L"y\\twin.txt", "x"}}), FilesIn(run.in));
  EXPECT_EQ((Inventory{{L"a.txt", "x"}}), FilesIn(run.out));
}

// Another run that holds a file's or the move folder's lock: its end, a
// wait that runs out, and Esc. No time passes; the waits are counted.
TEST(RunOutcomes, AnotherRunsLocks) {
  const std::string handing = "; waiting for it to end.\r\n";
  {
    SCOPED_TRACE("the other run hands the file over and moves it");
    Trial run;
    ASSERT_TRUE(WriteFileBytes(run.File(L"a.txt"), "a"));
    OtherRun other(L"file", run.File(L"a.txt"));
    run.host.otherRunDone = [&](uint32_t) {
      other.LetGo([&] { MoveFileW(run.File(L"a.txt").c_str(), (run.out + L"\\a.txt").c_str()); });
      return true;
    };
    EXPECT_EQ(0, run.Go(L"*.txt"));
    EXPECT_EQ(run.Src(run.File(L"a.txt")) + "Another Spindrel run is handing over \"" +
                  Ansi(run.File(L"a.txt")) + "\"" + handing + kWaitLine +
                  Failure("SKIPPED", "Another Spindrel run handed this file over."),
              run.output);
    EXPECT_TRUE(run.host.started.empty());
    EXPECT_EQ((Inventory{{L"a.txt", "a"}}), FilesIn(run.out));
  }
  {
    SCOPED_TRACE("the other run never lets the file go");
    Trial run;
    ASSERT_TRUE(WriteFileBytes(run.File(L"a.txt"), "a"));
    ASSERT_TRUE(WriteFileBytes(run.File(L"b.txt"), "b"));
    OtherRun other(L"file", run.File(L"a.txt"));
    EXPECT_EQ(1, run.Go(L"*.txt"));
    EXPECT_EQ(run.Src(run.File(L"a.txt")) + "Another Spindrel run is handing over \"" +
                  Ansi(run.File(L"a.txt")) + "\"" + handing + kWaitLine +
                  Failure("NOT SENT",
                          "Another Spindrel run was still handing this file over after 2 minutes.") +
                  run.Sent(run.File(L"b.txt")),
              run.output);
    EXPECT_EQ(120000u, run.host.waitedMs);
    EXPECT_EQ((Inventory{{L"a.txt", "a"}}), FilesIn(run.in));
    EXPECT_EQ((Inventory{{L"b.txt", "b"}}), FilesIn(run.out));
  }
  {
    SCOPED_TRACE("the other run never leaves the move folder");
    Trial run;
    ASSERT_TRUE(WriteFileBytes(run.File(L"a.txt"), "a"));
    OtherRun other(L"move", run.out);
    EXPECT_EQ(1, run.Go(L"*.txt"));
    EXPECT_EQ("Another Spindrel run is moving files into \"" + Ansi(run.out) + "\"" + handing +
                  kWaitLine + "Another Spindrel run was still moving files into \"" +
                  Ansi(run.out) + "\" after 2 minutes; no file was sent.\r\n",
              run.output);
    EXPECT_EQ(120000u, run.host.waitedMs);
    EXPECT_TRUE(run.host.started.empty());
    EXPECT_EQ((Inventory{{L"a.txt", "a"}}), FilesIn(run.in));
  }
  {
    SCOPED_TRACE("Esc while waiting");
    Trial run;
    ASSERT_TRUE(WriteFileBytes(run.File(L"a.txt"), "a"));
    ASSERT_TRUE(WriteFileBytes(run.File(L"b.txt"), "b"));
    OtherRun other(L"file", run.File(L"a.txt"));
    run.host.keys = {0, 0, kEscape};
    EXPECT_EQ(0, run.Go(L"*.txt"));
    EXPECT_EQ(run.Src(run.File(L"a.txt")) + "Another Spindrel run is handing over \"" +
                  Ansi(run.File(L"a.txt")) + "\"" + handing + kWaitLine + "Aborted by the user.",
              run.output);
    EXPECT_TRUE(run.host.started.empty());
    EXPECT_EQ((Inventory{{L"a.txt", "a"}, {L"b.txt", "b"}}), FilesIn(run.in));
  }
}

// Esc after a file ends the run there: the next file is not named.
TEST(RunOutcomes, EscAfterAFile) {
  Trial run;
  ASSERT_TRUE(WriteFileBytes(run.File(L"a.txt"), "a"));
  ASSERT_TRUE(WriteFileBytes(run.File(L"b.txt"), "b"));
  run.host.keys = {kEscape};
  EXPECT_EQ(0, run.Go(L"*.txt"));
  EXPECT_EQ(run.Sent(run.File(L"a.txt")) + "Aborted by the user.", run.output);
  EXPECT_EQ((Inventory{{L"b.txt", "b"}}), FilesIn(run.in));
  EXPECT_EQ((Inventory{{L"a.txt", "a"}}), FilesIn(run.out));
}

// Links met while walking are named and never followed; a link named as
// typed is handed over and stays.
TEST(RunOutcomes, LinksMetWhileWalkingAndNamedAsTyped) {
  Trial run;
  ASSERT_TRUE(WriteFileBytes(run.elsewhere + L"\\secret.txt", "secret"));
  ASSERT_TRUE(MakeFolder(run.elsewhere + L"\\docs"));
  ASSERT_TRUE(WriteFileBytes(run.elsewhere + L"\\docs\\d.txt", "d"));
  ASSERT_TRUE(WriteFileBytes(run.File(L"a.txt"), "a"));
  UnixLink file(L"../elsewhere/secret.txt", run.File(L"link.txt"));
  UnixLink folder(L"../elsewhere/docs", run.File(L"sub"));
  ASSERT_TRUE(file.Made() && folder.Made());
  EXPECT_EQ(1, run.Go(L"*.txt /s"));
  EXPECT_EQ(run.Sent(run.File(L"a.txt")) + run.Src(run.File(L"link.txt")) +
                Failure("NOT SENT",
                        "The path is a link to a file elsewhere; links met while searching are "
                        "never handed over.") +
                run.Src(run.File(L"sub\\*.txt")) +
                Failure("NOT SEARCHED",
                        "The folder is a link to a folder elsewhere; links met while searching "
                        "are never followed."),
            run.output);
  EXPECT_EQ(std::vector<std::wstring>{run.Command(run.File(L"a.txt"))}, run.host.started);

  run.host.started.clear();
  EXPECT_EQ(1, run.Go(L"link.txt"));
  EXPECT_EQ(run.Sent(run.File(L"link.txt")) +
                Failure("NOT MOVED",
                        "The path is a link to a file elsewhere; links are never moved."),
            run.output);
  EXPECT_EQ((Inventory{{L"secret.txt", "secret"}, {L"docs\\d.txt", "d"}}), FilesIn(run.elsewhere));
  EXPECT_EQ((Inventory{{L"a.txt", "a"}}), FilesIn(run.out));
}
