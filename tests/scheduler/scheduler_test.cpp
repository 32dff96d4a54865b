// scheduler, the logon launcher: its text rules by table, and the program
// itself run as a child beside a copy of the mailer stand-in, with the
// schedule file placed in the Documents folder that the shell reports.
//
// The Documents folder is the real one of the user (under Wine it may be a
// link to the Linux home, shared by every Wine prefix), so the suite holds a
// lock across processes while it works there and puts back whatever
// Korvane\10006\schedule.xml held before.
#include <shlobj.h>
#include <tlhelp32.h>
#include <wchar.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../scheduler/schedule_text.h"
#include "sg_test_support.h"

namespace {

const wchar_t kScheduleFolder[] = L"Korvane\\10006";
const wchar_t kSavedSuffix[] = L".scheduler-test-saved";

// ---------------------------------------------------------------------------
// Text rules.

TEST(ScheduleText, CountIsTheNumberAfterTheFirstCountTag) {
  struct Case {
    const char* text;
    int count;
  } cases[] = {
      {"<Count>3", 3},
      {"<?xml version=\"1.0\"?>\r\n<Schedule>\r\n  <Count>12</Count>\r\n</Schedule>", 12},
      {"<Count> \t\r\n+7</Count>", 7},   // white space, then a sign
      {"<Count>-2</Count>", -2},
      {"<Count>0</Count>", 0},
      {"<Count>0</Count><Count>5</Count>", 0},   // only the first tag counts
      {"<Count>", 0},                            // nothing after the tag
      {"<Count>x3", 0},
      {"<Count>3x9", 3},
      {"<count>3</count>", 0},   // the tag is case-sensitive
      {"<Count >3", 0},
      {"Count>3", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scheduler::CountFromScheduleText(c.text), c.count);
  }
  // The text ends at its first NUL: a UTF-16 text never shows the tag.
  const char utf16[] = "\xFF\xFE<\0C\0o\0u\0n\0t\0>\0" "3\0";
  EXPECT_EQ(scheduler::CountFromScheduleText(utf16), 0);
}

TEST(ScheduleText, OnlyADriveRootOrTwoSeparatorsMakeAnAbsoluteFolder) {
  struct Case {
    const wchar_t* path;
    bool absolute;
  } cases[] = {
      {L"C:\\Users\\ann\\Documents", true},
      {L"z:\\", true},
      {L"C:/Users/ann", true},
      {L"\\\\server\\share\\Docs", true},
      {L"//server/share", true},
      {L"\\\\?\\C:\\Docs", true},
      {L"Docs", false},
      {L".\\Docs", false},
      {L"..\\Docs", false},
      {L"\\Users\\ann\\Documents", false},   // the root of the current drive
      {L"C:Docs", false},                     // the current folder of drive C:
      {L"C:", false},
      {L"1:\\Docs", false},
      {L"\\\\", false},
      {L"\\\\\\server", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    EXPECT_EQ(scheduler::IsAbsoluteFolder(c.path), c.absolute);
  }
}

TEST(ScheduleText, BoundedAppendKeepsTextAndNulWithinTheLimit) {
  // The launcher's two appends: 27 characters after the Documents folder and
  // 19 after the quoted program folder, each within 511 characters with NUL.
  const std::wstring schedule = L"\\Korvane\\10006\\schedule.xml";
  const std::wstring mailer = L"\\pelmo.exe\" /sch /m";
  struct Case {
    size_t have;
    const std::wstring* tail;
    bool fits;
  } cases[] = {
      {483, &schedule, true},  {484, &schedule, false}, {491, &mailer, true},
      {492, &mailer, false},   {0, &mailer, true},      {510, &mailer, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.have << " + " << c.tail->size());
    std::vector<wchar_t> buf(512, L'#');
    std::wstring before(c.have, L'a');
    wmemcpy(buf.data(), before.c_str(), c.have + 1);
    EXPECT_EQ(scheduler::AppendBounded(buf.data(), 511, c.tail->c_str()), c.fits);
    std::wstring expected = c.fits ? before + *c.tail : before;
    EXPECT_EQ(std::wstring(buf.data()), expected);
    EXPECT_EQ(buf[511], L'#');   // the 512th character is never touched
  }
  // Exactly filling the room (510 characters and the NUL) fits; one more does not.
  std::vector<wchar_t> buf(512, L'#');
  buf[0] = 0;
  std::wstring tail510(510, L'b');
  EXPECT_TRUE(scheduler::AppendBounded(buf.data(), 511, tail510.c_str()));
  EXPECT_EQ(buf[510], L'\0');
  buf[0] = 0;
  std::wstring tail511(511, L'b');
  EXPECT_FALSE(scheduler::AppendBounded(buf.data(), 511, tail511.c_str()));
  EXPECT_EQ(buf[0], L'\0');
  // A text with no NUL within the room is refused, not run past.
  std::vector<wchar_t> full(512, L'c');
  EXPECT_FALSE(scheduler::AppendBounded(full.data(), 511, L"x"));
}

// ---------------------------------------------------------------------------
// Helpers for the end-to-end cases.

std::wstring DocumentsFolder() {
  wchar_t path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_PERSONAL, FALSE)) return std::wstring();
  return path;
}

// Handles (with SYNCHRONIZE) of the running processes started from `image`.
std::vector<HANDLE> RunningProcessesOf(const std::wstring& image) {
  std::vector<HANDLE> found;
  std::wstring name = image.substr(image.find_last_of(L'\\') + 1);
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "no process snapshot";
    return found;
  }
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry)) {
    if (_wcsicmp(entry.szExeFile, name.c_str()) != 0) continue;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                 entry.th32ProcessID);
    if (!process) continue;
    wchar_t path[1024];
    DWORD size = 1024;
    if (QueryFullProcessImageNameW(process, 0, path, &size) && _wcsicmp(path, image.c_str()) == 0)
      found.push_back(process);
    else
      CloseHandle(process);
  }
  CloseHandle(snap);
  return found;
}

// This process's environment block with the given NAME=value entries added,
// replacing variables of the same name.
std::vector<wchar_t> EnvironmentWith(const std::vector<std::wstring>& extra) {
  auto nameOf = [](const std::wstring& entry) {
    return entry.substr(0, entry.find(L'=', 1));
  };
  std::vector<wchar_t> block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* p = strings; *p; p += wcslen(p) + 1) {
    std::wstring entry(p);
    bool replaced = false;
    for (const auto& e : extra)
      replaced = replaced || _wcsicmp(nameOf(e).c_str(), nameOf(entry).c_str()) == 0;
    if (!replaced) block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& e : extra) block.insert(block.end(), e.c_str(), e.c_str() + e.size() + 1);
  block.push_back(L'\0');
  return block;
}

// The bytes of a UTF-16LE file with its byte order mark.
std::string Utf16WithBom(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Whole-suite state: the lock that keeps other test runs out of the shared
// Documents folder, and what the schedule location held before.
struct DocumentsState {
  std::wstring documents;
  std::wstring korvane, folder, schedule, saved;
  HANDLE lock = INVALID_HANDLE_VALUE;
  bool hadKorvane = false, hadFolder = false, hadSchedule = false;
};
DocumentsState* g_docs = nullptr;

// Several test runs (each in its own Wine prefix) may share the Documents
// folder: a byte-range lock on a file that they all see serialises them.
// Wine keeps such locks as Unix locks, so they hold across prefixes, and they
// go away with the process.
HANDLE LockDocuments() {
  std::wstring dir = L"Z:\\tmp";
  if (!PathExists(dir)) {
    wchar_t temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    dir.assign(temp, n);
    if (!dir.empty() && dir.back() == L'\\') dir.pop_back();
  }
  HANDLE h = CreateFileW((dir + L"\\sg_scheduler_test_documents.lock").c_str(),
                         GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  for (int i = 0; i < 3000; ++i) {   // up to five minutes
    OVERLAPPED at = {};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return h;
    Sleep(100);
  }
  CloseHandle(h);
  return INVALID_HANDLE_VALUE;
}

class SchedulerRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_docs = new DocumentsState;
    DocumentsState& d = *g_docs;
    d.documents = DocumentsFolder();
    if (d.documents.empty()) return;
    d.lock = LockDocuments();
    if (d.lock == INVALID_HANDLE_VALUE) return;
    d.korvane = d.documents + L"\\Korvane";
    d.folder = d.documents + L"\\" + kScheduleFolder;
    d.schedule = d.folder + L"\\schedule.xml";
    d.saved = d.schedule + kSavedSuffix;
    // A run that died before putting things back left the user's file under
    // the saved name; what stands under the real name is that run's.
    if (PathExists(d.saved)) {
      DeleteFileW(d.schedule.c_str());
      MoveFileW(d.saved.c_str(), d.schedule.c_str());
    }
    d.hadKorvane = PathExists(d.korvane);
    d.hadFolder = PathExists(d.folder);
    d.hadSchedule = PathExists(d.schedule);
    if (d.hadSchedule) MoveFileW(d.schedule.c_str(), d.saved.c_str());
  }

  static void TearDownTestSuite() {
    DocumentsState& d = *g_docs;
    if (d.lock != INVALID_HANDLE_VALUE) {
      if (!d.hadKorvane) {
        RemoveTree(d.korvane);
      } else if (!d.hadFolder) {
        RemoveTree(d.folder);
      } else {
        DeleteFileW(d.schedule.c_str());
        if (d.hadSchedule) MoveFileW(d.saved.c_str(), d.schedule.c_str());
      }
      CloseHandle(d.lock);   // releases the lock
    }
    delete g_docs;
    g_docs = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(g_docs->documents.empty()) << "the shell reports no Documents folder";
    ASSERT_NE(g_docs->lock, INVALID_HANDLE_VALUE) << "could not lock the Documents folder";
    ASSERT_TRUE(MakeFolder(g_docs->folder));
    DeleteFileW(g_docs->schedule.c_str());
    scheduler_ = dir_ / L"scheduler.exe";
    mailer_ = dir_ / L"pelmo.exe";
    log_ = dir_ / L"pelmo.log";
    ready_ = dir_ / L"pelmo.ready";
    ASSERT_TRUE(CopyFileW(BinPath(L"scheduler.exe").c_str(), scheduler_.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(BinPath(L"pelmo.exe").c_str(), mailer_.c_str(), FALSE));
  }

  static bool WriteSchedule(const std::string& bytes) {
    return MakeFolder(g_docs->folder) && WriteFileBytes(g_docs->schedule, bytes);
  }

  // Runs scheduler (by default the copy beside the stand-in) and checks what
  // holds in every case: it ends by itself, with exit code 0, and writes
  // nothing on either output stream. Its outputs go to files rather than
  // pipes: under Wine the mailer, although started without handle
  // inheritance, still receives scheduler's standard handles, so a pipe
  // would stay open for as long as the mailer runs.
  void RunScheduler(const std::vector<std::wstring>& extraEnv = {}, std::wstring exe = L"",
                    const std::wstring& currentFolder = L"") {
    if (exe.empty()) exe = scheduler_;
    std::vector<std::wstring> env = {L"PELMO_LOG=" + log_, L"PELMO_READY=" + ready_};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<wchar_t> block = EnvironmentWith(env);
    std::wstring outPath = dir_ / L"scheduler.out", errPath = dir_ / L"scheduler.err";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, share, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::wstring command = L"\"" + exe + L"\"";
    PROCESS_INFORMATION process = {};
    BOOL started =
        StartProcess(exe.c_str(), &command[0], TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                     currentFolder.empty() ? nullptr : currentFolder.c_str(), &startup, &process);
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    ASSERT_TRUE(started) << Narrow(exe);
    DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 0xDEAD);
    DWORD code = 0xDEAD;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "scheduler did not end";
    EXPECT_EQ(code, 0u);
    std::string written;
    EXPECT_TRUE(ReadFileBytes(outPath, &written));
    EXPECT_EQ(written, "");
    EXPECT_TRUE(ReadFileBytes(errPath, &written));
    EXPECT_EQ(written, "");
  }

  // The command lines that copies of the stand-in logged. Any copy that
  // scheduler started exists before scheduler ends and logs before anything
  // else, so waiting for the running ones and then reading the log misses none.
  std::vector<std::string> MailerStarts(const std::wstring& mailer = L"") {
    for (HANDLE h : RunningProcessesOf(mailer.empty() ? mailer_ : mailer)) {
      EXPECT_EQ(WaitForSingleObject(h, 60000), WAIT_OBJECT_0);
      CloseHandle(h);
    }
    std::string log;
    if (!ReadFileBytes(log_, &log)) return {};
    return SplitLines(log);
  }

  std::vector<std::string> Expected(const std::wstring& mailer = L"") {
    return {"\"" + Narrow(mailer.empty() ? mailer_ : mailer) + "\" /sch /m"};
  }

  TempDir dir_;
  std::wstring scheduler_, mailer_, log_, ready_;
};

// ---------------------------------------------------------------------------
// What the schedule file says.

TEST_F(SchedulerRun, StartsTheMailerBesideItselfWhenTheScheduleCountsItems) {
  ASSERT_TRUE(WriteSchedule(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Schedule>\r\n  <Count>3</Count>\r\n"
      "  <Item>weekly letter</Item>\r\n</Schedule>\r\n"));
  RunScheduler();
  EXPECT_EQ(MailerStarts(), Expected());
}

TEST_F(SchedulerRun, OnlyAPositiveCountInTheFirst511BytesStartsTheMailer) {
  // Filler that puts the tag at a chosen byte offset; more text follows so
  // that the file is longer than the 512 bytes read.
  auto at = [](size_t offset, const std::string& tail) {
    return std::string(offset, ' ') + tail + std::string(100, ' ') + "</Schedule>";
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool starts;
  } cases[] = {
      {"count 0", "<Schedule><Count>0</Count></Schedule>", false},
      {"negative count", "<Schedule><Count>-4</Count></Schedule>", false},
      {"count after white space and sign", "<Count>\r\n +2</Count>", true},
      {"digit is byte 511 (the last one used)", at(503, "<Count>3"), true},
      {"digit is byte 512 (read but not used)", at(504, "<Count>3"), false},
      {"tag straddles byte 511", at(505, "<Count>3"), false},
      {"tag begins after byte 511", at(511, "<Count>3"), false},
      {"tag far beyond the first 512 bytes", at(2000, "<Count>3"), false},
      {"file of exactly 511 bytes, digit last", std::string(503, ' ') + "<Count>7", true},
      {"file of exactly 512 bytes, digit last", std::string(504, ' ') + "<Count>7", false},
      {"empty file", "", false},
      {"UTF-16 with byte order mark", Utf16WithBom(L"<Schedule><Count>3</Count></Schedule>"),
       false},
      {"NUL byte before the tag", std::string("<Schedule>\0<Count>3</Count>", 27), false},
      {"no tag", "<Schedule><Items>3</Items></Schedule>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(log_.c_str());
    ASSERT_TRUE(WriteSchedule(c.bytes));
    RunScheduler();
    EXPECT_EQ(MailerStarts(), c.starts ? Expected() : std::vector<std::string>());
  }
}

TEST_F(SchedulerRun, MissingScheduleStartsNothing) {
  // The mailer's folder exists but holds no schedule file.
  RunScheduler();
  EXPECT_EQ(MailerStarts(), std::vector<std::string>());
  // Without the folder (created again by the next test's set-up); only a
  // folder that this suite made is removed.
  std::wstring made = !g_docs->hadKorvane  ? g_docs->korvane
                      : !g_docs->hadFolder ? g_docs->folder
                                           : std::wstring();
  if (made.empty()) return;
  ASSERT_TRUE(RemoveTree(made));
  RunScheduler();
  EXPECT_EQ(MailerStarts(), std::vector<std::string>());
  EXPECT_FALSE(PathExists(made));
}

TEST_F(SchedulerRun, ReadsTheScheduleWhileTheMailerWritesIt) {
  ASSERT_TRUE(WriteSchedule("<Count>1</Count>"));
  // The mailer keeps the file open for writing, letting others read and write.
  HANDLE writer = CreateFileW(g_docs->schedule.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  RunScheduler();
  CloseHandle(writer);
  EXPECT_EQ(MailerStarts(), Expected());
}

TEST_F(SchedulerRun, UnreadableScheduleStartsNothing) {
  ASSERT_TRUE(WriteSchedule("<Count>1</Count>"));
  // Held open without sharing: scheduler cannot open it.
  HANDLE holder = CreateFileW(g_docs->schedule.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  RunScheduler();
  CloseHandle(holder);
  EXPECT_EQ(MailerStarts(), std::vector<std::string>());
}

// ---------------------------------------------------------------------------
// Starting the mailer.

TEST_F(SchedulerRun, MissingMailerEndsQuietly) {
  ASSERT_TRUE(WriteSchedule("<Count>2</Count>"));
  ASSERT_TRUE(DeleteFileW(mailer_.c_str()));
  RunScheduler();
  // The stand-in in the test's own folder was not started in its place
  // (every copy would log to the same file).
  EXPECT_EQ(MailerStarts(BinPath(L"pelmo.exe")), std::vector<std::string>());
}

TEST_F(SchedulerRun, DoesNotWaitForTheMailer) {
  ASSERT_TRUE(WriteSchedule("<Count>5</Count>"));
  // The stand-in waits until the test lets it go, so it is still running
  // however long scheduler took to end.
  const std::wstring go = dir_ / L"pelmo.go";
  RunScheduler({L"PELMO_GO=" + go});
  // scheduler has ended; the stand-in it started is still in its wait.
  std::vector<HANDLE> running = RunningProcessesOf(mailer_);
  EXPECT_TRUE(WriteFileBytes(go, ""));
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(WaitForSingleObject(running[0], 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(running[0], 60000), WAIT_OBJECT_0) << "the stand-in did not end";
  CloseHandle(running[0]);
  EXPECT_TRUE(PathExists(ready_));
  EXPECT_EQ(MailerStarts(), Expected());
}

TEST_F(SchedulerRun, FromADriveRootTheMailerPathKeepsTheRootBackslash) {
  wchar_t windows[MAX_PATH];
  ASSERT_GT(GetSystemWindowsDirectoryW(windows, MAX_PATH), 3u);
  std::wstring root(windows, 3);   // e.g. C:\ .
  std::wstring mailer = root + L"pelmo.exe";
  if (PathExists(mailer)) GTEST_SKIP() << Narrow(mailer) << " exists already; left alone";
  wchar_t name[64];
  swprintf(name, 64, L"sg_scheduler_%lu.exe", GetCurrentProcessId());
  std::wstring exe = root + name;
  ASSERT_TRUE(CopyFileW(scheduler_.c_str(), exe.c_str(), TRUE));
  struct Remove {
    std::wstring path;
    ~Remove() { DeleteFileW(path.c_str()); }
  } removeScheduler{exe}, removeMailer{mailer};
  ASSERT_TRUE(CopyFileW(mailer_.c_str(), mailer.c_str(), TRUE));
  ASSERT_TRUE(WriteSchedule("<Count>1</Count>"));
  RunScheduler({}, exe);
  EXPECT_EQ(MailerStarts(mailer),
            std::vector<std::string>{"\"" + Narrow(root) + "\\pelmo.exe\" /sch /m"});
}

// ---------------------------------------------------------------------------
// Where the Documents folder is.

// Points the user's Documents folder at %SG_SCHEDULER_DOCUMENTS%, which only
// the scheduler children have in their environment, and puts both registry
// values that the shell uses back as they were.
class DocumentsRedirect {
 public:
  DocumentsRedirect() {
    for (int i = 0; i < 2; ++i) {
      Saved& s = saved_[i];
      if (RegCreateKeyExW(HKEY_CURRENT_USER, Key(i), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                          nullptr, &s.key, nullptr) != ERROR_SUCCESS) {
        s.key = nullptr;
        continue;
      }
      DWORD size = 0;
      if (RegQueryValueExW(s.key, L"Personal", nullptr, &s.type, nullptr, &size) == ERROR_SUCCESS) {
        s.data.resize(size);
        s.present = RegQueryValueExW(s.key, L"Personal", nullptr, &s.type, s.data.data(), &size) ==
                    ERROR_SUCCESS;
        s.data.resize(size);
      }
    }
    static const wchar_t value[] = L"%SG_SCHEDULER_DOCUMENTS%";
    ok_ = saved_[0].key &&
          RegSetValueExW(saved_[0].key, L"Personal", 0, REG_EXPAND_SZ,
                         reinterpret_cast<const BYTE*>(value), sizeof value) == ERROR_SUCCESS;
  }
  ~DocumentsRedirect() {
    for (Saved& s : saved_) {
      if (!s.key) continue;
      if (s.present)
        RegSetValueExW(s.key, L"Personal", 0, s.type, s.data.data(), (DWORD)s.data.size());
      else
        RegDeleteValueW(s.key, L"Personal");
      RegCloseKey(s.key);
    }
  }
  bool ok() const { return ok_; }

 private:
  static const wchar_t* Key(int i) {
    return i == 0 ? L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"
                  : L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  }
  struct Saved {
    HKEY key = nullptr;
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
  };
  Saved saved_[2];
  bool ok_ = false;
};

// A folder below `base` whose full path is exactly `length` characters long,
// made of nested folders short enough for any file system.
std::wstring FolderOfLength(const std::wstring& base, size_t length) {
  if (!MakeFolder(base)) return std::wstring();
  std::wstring path = base;
  while (path.size() < length) {
    size_t room = length - path.size() - 1;   // after the backslash
    // Never leave a single character over: the next level needs two.
    size_t take = room <= 100 ? room : (room == 101 ? 99 : 100);
    path += L"\\" + std::wstring(take, L'd');
    if (!CreateDirectoryW(path.c_str(), nullptr)) return std::wstring();
  }
  return path;
}

TEST_F(SchedulerRun, DocumentsLongerThanTheShellAllowsOpensNothing) {
  DocumentsRedirect redirect;
  ASSERT_TRUE(redirect.ok());
  auto place = [](const std::wstring& documents, const char* bytes) {
    return MakeFolder(documents + L"\\" + kScheduleFolder) &&
           WriteFileBytes(documents + L"\\" + kScheduleFolder + L"\\schedule.xml", bytes);
  };
  // The longest Documents path the shell hands out (MAX_PATH - 1 characters)
  // still works: the schedule path then has 286 characters.
  std::wstring longest = FolderOfLength(dir_ / L"a", MAX_PATH - 1);
  ASSERT_EQ(longest.size(), static_cast<size_t>(MAX_PATH - 1));
  ASSERT_TRUE(place(longest, "<Count>1</Count>"));
  RunScheduler({L"SG_SCHEDULER_DOCUMENTS=" + longest});
  EXPECT_EQ(MailerStarts(), Expected());

  // A longer one the shell refuses (Wine cuts it to MAX_PATH - 1 characters
  // and answers with failure, as long as that cut names no folder), although
  // the folder exists and holds a schedule that counts items.
  DeleteFileW(log_.c_str());
  std::wstring tooLong = FolderOfLength(dir_ / L"b", MAX_PATH + 40);
  ASSERT_EQ(tooLong.size(), static_cast<size_t>(MAX_PATH + 40));
  ASSERT_FALSE(PathExists(tooLong.substr(0, MAX_PATH - 1)));
  ASSERT_TRUE(place(tooLong, "<Count>1</Count>"));
  RunScheduler({L"SG_SCHEDULER_DOCUMENTS=" + tooLong});
  EXPECT_EQ(MailerStarts(), std::vector<std::string>());
}

// A Documents folder given as a relative path would be found from the
// current folder (or the current drive), which others may fill: it counts as
// missing, although a schedule that counts items lies where it points. The
// same folder written as an absolute path is read.
TEST_F(SchedulerRun, ARelativeDocumentsFolderIsNotRead) {
  DocumentsRedirect redirect;
  ASSERT_TRUE(redirect.ok());
  std::wstring current = dir_ / L"current";
  std::wstring docs = current + L"\\Docs";
  ASSERT_TRUE(MakeFolder(docs + L"\\" + kScheduleFolder));
  ASSERT_TRUE(WriteFileBytes(docs + L"\\" + kScheduleFolder + L"\\schedule.xml", "<Count>1</Count>"));
  ASSERT_EQ(docs[1], L':');
  struct Case {
    std::wstring documents;
    bool starts;
  } cases[] = {
      {L"Docs", false},
      {L".\\Docs", false},
      {L"..\\current\\Docs", false},
      {docs.substr(2), false},                // without its drive: the current drive's root
      {docs.substr(0, 2) + L"Docs", false},   // the drive's current folder
      {docs, true},
      {L"\\\\?\\" + docs, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.documents));
    DeleteFileW(log_.c_str());
    RunScheduler({L"SG_SCHEDULER_DOCUMENTS=" + c.documents}, L"", current);
    EXPECT_EQ(MailerStarts(), c.starts ? Expected() : std::vector<std::string>());
  }
}

TEST_F(SchedulerRun, MissingDocumentsFolderIsNotCreated) {
  DocumentsRedirect redirect;
  ASSERT_TRUE(redirect.ok());
  std::wstring missing = dir_ / L"NoDocuments";
  RunScheduler({L"SG_SCHEDULER_DOCUMENTS=" + missing});
  EXPECT_EQ(MailerStarts(), std::vector<std::string>());
  EXPECT_FALSE(PathExists(missing));
}

}  // namespace
