// End-to-end tests of TARNET.EXE: its command line, banner and usage, and the
// job run through the mailer COM server stand-in (mailer_com.dll), checked by
// the exact bytes on standard output, the exit code and the stand-in's log of
// the calls it received.
//
// TARNET writes through the C run-time's streams in text mode, where every
// "\n" becomes "\r\n": puts("x") gives "x\r\n", and a text that already ends
// in "\r\n" comes out as "\r\r\n". The expected bytes below are those.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <objbase.h>

#include "sg_test_support.h"
#include "tarnet_support.h"

namespace {

using namespace tarnet_test;

const char kBanner[] =
    "TARNET.EXE - Korvane Mailer Command Line Module\r\n"
    "Copyright (c) 2002-2024 Korvane Software. All rights reserved.\r\r\n\r\n";

const char kUsage[] =
    "Usage:  tarnet.exe [/noerr] [/nologo] [/nostats] [/nosum] [/q] filepath\r\r\n\r\n"
    "/noerr   Suppress output of error messages.\r\n"
    "/nologo  Suppress output of program banner.\r\n"
    "/nostats Suppress output of operation performance statistics.\r\n"
    "/nosum   Suppress output of operation summary.\r\n"
    "/q       Suppress all output.\r\n"
    "filepath The path and filename of the pseudo-project file.\r\n";

const char kReinstall[] =
    "Reinstall Korvane Mailer so that the COM object is re-installed and\r\r\n"
    "re-registered.\r\r\n";

const char kProjectError[] = "*** Pseudo-Project Error ***\r\n";

std::string Hex(DWORD value) {
  char buf[16];
  snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(value));
  return buf;
}

// The system's message for a code as TARNET prints it through printf in
// text mode: every "\n" written as "\r\n".
std::string SystemMessageAsPrinted(DWORD code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0,
      nullptr);
  std::string raw = n ? std::string(text, n) : std::string();
  if (text) LocalFree(text);
  std::string out;
  for (char c : raw) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The system's message for the loader's error as TARNET prints it, its
// inserts filled with the server's file as registered, in double quotes.
// The "bad format" message names the file with an insert; without one the
// message would not show that the file is named.
std::string LoaderMessageAsPrinted(DWORD code, const std::wstring& dll) {
  std::string message = SystemMessageAsPrinted(code);
  if (code == ERROR_BAD_EXE_FORMAT && message.find("%1") == std::string::npos) return "";
  for (size_t at; (at = message.find("%1")) != std::string::npos;)
    message.replace(at, 2, "\"" + Narrow(dll) + "\"");
  return message;
}

// The result and the thread's last error of creating the mailer's object in
// this process, as TARNET sees them with the same registration.
struct Creation {
  HRESULT result = 0;
  DWORD lastError = 0;
};

Creation CreateHere() {
  static const CLSID clsid = {
      0x80FA9B80, 0x382E, 0x4A30, {0xA4, 0xF6, 0x0F, 0xE5, 0x6C, 0xA9, 0xB3, 0xF0}};
  static const IID iid = {
      0x2FFE7577, 0x907D, 0x4370, {0x84, 0x0B, 0x2C, 0xF1, 0xD5, 0xC1, 0x19, 0x12}};
  Creation c;
  CoInitialize(nullptr);
  IUnknown* object = nullptr;
  c.result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid,
                              reinterpret_cast<void**>(&object));
  c.lastError = GetLastError();
  if (object) object->Release();
  CoUninitialize();
  return c;
}

// ---------------------------------------------------------------------------
// Command line: everything that ends before the COM object is created.

TEST(TarnetCommandLine, PrintsExactlyWhatTheArgumentsAskFor) {
  struct Case {
    const wchar_t* arguments;
    std::string expected;
    DWORD exitCode;   // 0: the usage was shown; 1: the command line runs no job
  };
  const std::string bannerAndUsage = std::string(kBanner) + kUsage;
  const Case cases[] = {
      {L"", bannerAndUsage, 0},
      {L"/?", bannerAndUsage, 0},
      // Quiet or no banner without a path: the usage still shows.
      {L"/q", kUsage, 0},
      {L"-Q", kUsage, 0},
      {L"+nologo", kUsage, 0},
      {L"/NoLogo /nostats /NOSUM -noerr", kUsage, 0},
      {L"/q /?", kUsage, 0},
      // "?" after the path asks for help; a path after "?" is unexpected.
      {L"job.txt /?", bannerAndUsage, 0},
      {L"/? job.txt", "Unexpected command line parameter: job.txt\r\r\n", 1},
      {L"/? /? job.txt", "Unexpected command line parameter: job.txt\r\r\n", 1},
      // The second path is reported before any banner.
      {L"first.txt second.txt", "Unexpected command line parameter: second.txt\r\r\n", 1},
      {L"a.txt b.txt /x", "Unexpected command line parameter: b.txt\r\r\n", 1},
      // An empty argument is a parameter, not a switch.
      {L"\"\" \"\"", "Unexpected command line parameter: \r\r\n", 1},
      // Wildcards are not expanded: "*.txt" is the path.
      {L"*.txt again.txt", "Unexpected command line parameter: again.txt\r\r\n", 1},
      // An unknown switch word is printed without its prefix, and nothing else.
      {L"/x", "Invalid command line switch: x\r\r\n", 1},
      {L"-Quiet", "Invalid command line switch: Quiet\r\r\n", 1},
      {L"+??", "Invalid command line switch: ??\r\r\n", 1},
      {L"/", "Invalid command line switch: \r\r\n", 1},
      {L"/nosums", "Invalid command line switch: nosums\r\r\n", 1},
      {L"job.txt /x", "Invalid command line switch: x\r\r\n", 1},
      {L"/x first.txt second.txt", "Invalid command line switch: x\r\r\n", 1},
      {L"/nologo job.txt second.txt", "Unexpected command line parameter: second.txt\r\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.arguments));
    ChildResult r = RunTarnet(c.arguments);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, c.exitCode);
  }
}

// ---------------------------------------------------------------------------
// Jobs through the COM server stand-in, registered for the test's run.

class TarnetJob : public ::testing::Test {
 protected:
  void SetUp() override {
    Unregister();   // leftovers of an interrupted run
    ASSERT_TRUE(Register(BinPath(L"mailer_com.dll")));
    folder_ = dir_ / L"My Jobs";
    ASSERT_TRUE(MakeFolder(folder_));
    log_ = folder_ + L"\\calls.log";
  }
  void TearDown() override { Unregister(); }

  // Writes a pseudo-project file that also tells the stand-in where to log
  // its calls, and returns its path.
  std::wstring Project(const std::string& settings) {
    std::wstring path = folder_ + L"\\job 1.txt";
    DeleteFileW(log_.c_str());
    EXPECT_TRUE(WriteFileBytes(path, settings + "log=" + Narrow(log_) + "\r\n"));
    return path;
  }

  // Runs TARNET with the switches and the project's path, quoted.
  ChildResult Run(const std::wstring& switches, const std::wstring& project) {
    std::wstring arguments = switches.empty() ? L"" : switches + L" ";
    return RunTarnet(arguments + L"\"" + project + L"\"");
  }

  // The calls the stand-in received, one per line, without the module's
  // unload queries. The last line shows whether COM unloaded the server
  // ("Unloaded", at CoUninitialize) or the process ended with it loaded.
  std::string Calls() {
    std::string log;
    if (!ReadFileBytes(log_, &log)) return "(no log)";
    const std::string query = "DllCanUnloadNow\r\n";
    for (size_t at; (at = log.find(query)) != std::string::npos;) log.erase(at, query.size());
    return log;
  }

  // The log expected after loading the project and then the listed calls,
  // with the object released and the server unloaded at the end.
  std::string ExpectedCalls(const std::wstring& project, const std::string& calls) {
    return "LoadJob " + Narrow(project) + "\r\n" + calls + "Destroyed\r\nUnloaded\r\n";
  }

  // Copies the stand-in server into the job's folder under the name given
  // and shows that the copy, registered by its full path, runs a job.
  void PlantServer(const std::wstring& name) {
    ASSERT_TRUE(CopyFileW(BinPath(L"mailer_com.dll").c_str(), (folder_ + L"\\" + name).c_str(),
                          FALSE));
    ASSERT_TRUE(Register(folder_ + L"\\" + name));
    ChildResult control = Run(L"/nologo", Project("summary=Done\n"));
    ASSERT_EQ(control.out, "Done\r\n");
    ASSERT_EQ(control.exitCode, 0u);
  }

  TempDir dir_;
  std::wstring folder_;
  std::wstring log_;
};

TEST_F(TarnetJob, PrintsTheObjectsTextsAsTheSwitchesAllow) {
  struct Case {
    const char* name;
    DWORD exitCode;         // 0 the job ran, 3 not accepted, 4 failed (also under /noerr)
    std::string settings;
    const wchar_t* switches;
    std::string expected;   // after the banner, unless the switches drop it
    std::string calls;      // after LoadJob
  };
  const std::string ok = "summary=Sent 3 messages.\\r\\n\nstats=Elapsed: 2 s\n";
  const Case cases[] = {
      {"empty error text prints nothing", 0, ok + "error=\n", L"",
       std::string(kBanner) + "Sent 3 messages.\r\r\n\r\nElapsed: 2 s\r\n",
       "RunJob\r\nGetErrorText\r\nGetSummaryText\r\nGetStatisticsText\r\n"},
      {"null error text prints nothing", 0, ok, L"",
       std::string(kBanner) + "Sent 3 messages.\r\r\n\r\nElapsed: 2 s\r\n",
       "RunJob\r\nGetErrorText\r\nGetSummaryText\r\nGetStatisticsText\r\n"},
      {"notices of a successful job come first", 0, ok + "error=2 addresses skipped.\n", L"",
       std::string(kBanner) + "2 addresses skipped.\r\nSent 3 messages.\r\r\n\r\nElapsed: 2 s\r\n",
       "RunJob\r\nGetErrorText\r\nGetSummaryText\r\nGetStatisticsText\r\n"},
      {"texts are printed as they are, not as formats", 0,
       "summary=100% done %s %d\nstats=Line 1\\r\\nLine 2\n", L"",
       std::string(kBanner) + "100% done %s %d\r\nLine 1\r\r\nLine 2\r\n",
       "RunJob\r\nGetErrorText\r\nGetSummaryText\r\nGetStatisticsText\r\n"},
      {"empty summary prints an empty line, null statistics nothing", 0, "summary=\n", L"",
       std::string(kBanner) + "\r\n",
       "RunJob\r\nGetErrorText\r\nGetSummaryText\r\nGetStatisticsText\r\n"},
      {"nosum", 0, ok, L"/nosum", std::string(kBanner) + "Elapsed: 2 s\r\n",
       "RunJob\r\nGetErrorText\r\nGetStatisticsText\r\n"},
      {"NoSum with a minus", 0, ok, L"-NoSum", std::string(kBanner) + "Elapsed: 2 s\r\n",
       "RunJob\r\nGetErrorText\r\nGetStatisticsText\r\n"},
      {"NOSUM with a plus", 0, ok, L"+NOSUM", std::string(kBanner) + "Elapsed: 2 s\r\n",
       "RunJob\r\nGetErrorText\r\nGetStatisticsText\r\n"},
      {"nostats", 0, ok, L"/nostats", std::string(kBanner) + "Sent 3 messages.\r\r\n\r\n",
       "RunJob\r\nGetErrorText\r\nGetSummaryText\r\n"},
      {"nosum and nostats leave the notices", 0, ok + "error=Notice\n", L"/nosum /nostats",
       std::string(kBanner) + "Notice\r\n", "RunJob\r\nGetErrorText\r\n"},
      {"noerr drops the notices", 0, ok + "error=Notice\n", L"/noerr",
       std::string(kBanner) + "Sent 3 messages.\r\r\n\r\nElapsed: 2 s\r\n",
       "RunJob\r\nGetSummaryText\r\nGetStatisticsText\r\n"},
      {"nologo", 0, ok, L"/nologo", "Sent 3 messages.\r\r\n\r\nElapsed: 2 s\r\n",
       "RunJob\r\nGetErrorText\r\nGetSummaryText\r\nGetStatisticsText\r\n"},
      {"q prints nothing at all", 0, ok + "error=Notice\n", L"/q", "", "RunJob\r\n"},
      {"load refused with error text", 3, ok + "accept=0\nerror=No recipients.\\r\\n\n", L"",
       std::string(kBanner) + kProjectError + "No recipients.\r\r\n\r\n", "GetErrorText\r\n"},
      {"load refused without error text", 3, ok + "accept=0\n", L"",
       std::string(kBanner) + kProjectError, "GetErrorText\r\n"},
      {"load refused with an empty error text", 3, ok + "accept=0\nerror=\n", L"",
       std::string(kBanner) + kProjectError, "GetErrorText\r\n"},
      {"load refused, noerr", 3, ok + "accept=0\nerror=No recipients.\n", L"/noerr", kBanner, ""},
      {"run failed with error text", 4, ok + "succeed=0\nerror=Server not reachable.\n", L"",
       std::string(kBanner) + kProjectError + "Server not reachable.\r\n",
       "RunJob\r\nGetErrorText\r\n"},
      {"run failed without error text", 4, ok + "succeed=0\n", L"",
       std::string(kBanner) + kProjectError, "RunJob\r\nGetErrorText\r\n"},
      {"run failed with an empty error text", 4, ok + "succeed=0\nerror=\n", L"",
       std::string(kBanner) + kProjectError, "RunJob\r\nGetErrorText\r\n"},
      {"q with a failed run prints nothing", 4, ok + "succeed=0\nerror=Server not reachable.\n",
       L"/q", "", "RunJob\r\n"},
      {"run failed, noerr", 4, ok + "succeed=0\nerror=Server not reachable.\n", L"/noerr", kBanner,
       "RunJob\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring project = Project(c.settings);
    ChildResult r = Run(c.switches, project);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(Calls(), ExpectedCalls(project, c.calls));
  }
}

TEST_F(TarnetJob, ANegativeResultFromAMethodEndsWithItsCodeAndDescription) {
  struct Case {
    std::string settings;
    std::string expected;
    DWORD exitCode;
    std::string calls;   // after LoadJob
  };
  const std::string texts = "error=Notice\nsummary=Summary\nstats=Statistics\n";
  const Case cases[] = {
      {texts + "fail=LoadJob:0x80004005\nfaildesc=The project is locked.\n",
       "COM error 0x80004005 from LoadJob.\r\r\nThe project is locked.\r\r\n", 0x80004005, ""},
      // The description's own line end is not doubled.
      {texts + "fail=RunJob:0x8000FFFF\nfaildesc=Unexpected state.\\r\\n\n",
       "COM error 0x8000FFFF from RunJob.\r\r\nUnexpected state.\r\r\n", 0x8000FFFF,
       "RunJob\r\n"},
      // No error information and no system message for the code: the code alone.
      {texts + "fail=GetErrorText:0x80041234\n", "COM error 0x80041234 from GetErrorText.\r\r\n",
       0x80041234, "RunJob\r\nGetErrorText\r\n"},
      {texts + "fail=GetSummaryText:0x80041235\nfaildesc=No summary today.\n",
       "Notice\r\nCOM error 0x80041235 from GetSummaryText.\r\r\nNo summary today.\r\r\n",
       0x80041235, "RunJob\r\nGetErrorText\r\nGetSummaryText\r\n"},
      // No error information: the system's message for the code.
      {texts + "fail=GetStatisticsText:0x80070005\n",
       "Notice\r\nSummary\r\nCOM error 0x80070005 from GetStatisticsText.\r\r\n" +
           SystemMessageAsPrinted(0x80070005),
       0x80070005, "RunJob\r\nGetErrorText\r\nGetSummaryText\r\nGetStatisticsText\r\n"},
  };
  // The system message case must really carry a message to be meaningful.
  ASSERT_NE(SystemMessageAsPrinted(0x80070005), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    std::wstring project = Project(c.settings);
    ChildResult r = Run(L"/nologo", project);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.exitCode, c.exitCode);
    // The object is still released and COM uninitialised on the way out.
    EXPECT_EQ(Calls(), ExpectedCalls(project, c.calls));
  }
}

TEST_F(TarnetJob, ReadsThePathAsTyped) {
  // A path in the folder with a space, relative to TARNET's current folder.
  std::wstring project = Project("summary=Done\n");
  ChildOptions options;
  options.currentFolder = folder_;
  ChildResult r = RunChild(BinPath(L"TARNET.EXE"), L"/nologo \"job 1.txt\"", options);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.out, "Done\r\n");
  EXPECT_EQ(Calls(),
            "LoadJob job 1.txt\r\nRunJob\r\nGetErrorText\r\nGetSummaryText\r\n"
            "GetStatisticsText\r\nDestroyed\r\nUnloaded\r\n");
}

// ---------------------------------------------------------------------------
// Output that cannot be written.

// Where TARNET's standard output goes: a volume that is full (Linux's
// /dev/full, which refuses every write as a full disk does), no standard
// output at all, and a pipe whose reader has gone.
enum class Sink { kFullVolume, kNone, kPipeWithoutReader };

struct SinkCase {
  const char* name;
  Sink sink;
  DWORD reason;   // the system's code that TARNET names
};

// An inheritable handle for the sink (null for none); false when it cannot
// be made.
bool OpenSink(Sink sink, HANDLE* handle) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  *handle = nullptr;
  if (sink == Sink::kNone) return true;
  if (sink == Sink::kFullVolume) {
    *handle = CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherit, OPEN_EXISTING, 0, nullptr);
    return *handle != INVALID_HANDLE_VALUE;
  }
  HANDLE reader = nullptr;
  if (!CreatePipe(&reader, handle, &inherit, 0)) return false;
  CloseHandle(reader);
  return true;
}

// What a run with its standard output in a sink left: the exit code as a
// Windows parent reads it (all 32 bits) and the bytes of its standard error.
struct SinkRun {
  bool ended = false;
  DWORD exitCode = 0xDEAD;
  std::string err;
};

SinkRun RunIntoSink(Sink sink, const std::wstring& arguments, const std::wstring& errPath) {
  SinkRun run;
  HANDLE out = nullptr;
  if (!OpenSink(sink, &out)) {
    ADD_FAILURE() << "the sink for the standard output could not be made";
    return run;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, share, &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::wstring exe = BinPath(L"TARNET.EXE");
  std::wstring command = L"\"" + exe + L"\" " + arguments;
  PROCESS_INFORMATION process = {};
  BOOL started =
      in != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
      StartProcess(exe.c_str(), &command[0], TRUE, 0, nullptr, nullptr, &startup, &process);
  for (HANDLE h : {in, err, out})
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!started) {
    ADD_FAILURE() << "TARNET.EXE could not be started";
    return run;
  }
  run.ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
  if (!run.ended) {
    ADD_FAILURE() << "TARNET.EXE did not end within 60 s";
    TerminateProcess(process.hProcess, 0xDEAD);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  EXPECT_TRUE(ReadFileBytes(errPath, &run.err));
  return run;
}

// The job still runs to its end; what it reports is lost, and TARNET says
// so on the standard error with the system's reason. A job that ran then
// ends with 5, not 0; every other outcome keeps its own code, read whole.
TEST_F(TarnetJob, OutputThatCannotBeWrittenIsNotSuccess) {
  const SinkCase sinks[] = {
      {"full volume", Sink::kFullVolume, ERROR_DISK_FULL},
      {"no standard output", Sink::kNone, ERROR_INVALID_HANDLE},
      {"pipe without a reader", Sink::kPipeWithoutReader, ERROR_NO_DATA},
  };
  struct Case {
    const char* name;
    std::string settings;
    const wchar_t* switches;
    DWORD exitCode;
    std::string calls;   // after LoadJob; empty where no job is loaded
    bool lost = true;    // something was to be written
  };
  const std::string texts = "summary=Sent 3 messages.\nstats=Elapsed: 2 s\n";
  const std::string all = "RunJob\r\nGetErrorText\r\nGetSummaryText\r\nGetStatisticsText\r\n";
  const Case cases[] = {
      {"job ran", texts, L"", 5, all},
      {"job ran, nologo", texts, L"/nologo", 5, all},
      {"job ran, q: nothing to write", texts, L"/q", 0, "RunJob\r\n", false},
      {"usage", "", L"/?", 5, ""},
      {"bad switch", texts, L"/x", 1, ""},
      {"job not accepted", texts + "accept=0\nerror=No recipients.\n", L"", 3, "GetErrorText\r\n"},
      {"job failed", texts + "succeed=0\nerror=Server down.\n", L"", 4,
       "RunJob\r\nGetErrorText\r\n"},
      {"COM error", texts + "fail=RunJob:0x80004005\n", L"/nologo", 0x80004005, "RunJob\r\n"},
  };
  const std::wstring errPath = folder_ + L"\\err.txt";
  for (const SinkCase& sink : sinks) {
    const std::string said = "The output could not be written: " + SystemText(sink.reason) + "\r\n";
    ASSERT_NE(SystemText(sink.reason), "");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(sink.name) + ": " + c.name);
      std::wstring project = Project(c.settings);
      std::wstring arguments = c.switches;
      if (wcscmp(c.switches, L"/?") != 0) arguments += L" \"" + project + L"\"";
      SinkRun run = RunIntoSink(sink.sink, arguments, errPath);
      ASSERT_TRUE(run.ended);
      EXPECT_EQ(run.exitCode, c.exitCode);
      EXPECT_EQ(run.err, c.lost ? said : "");
      if (c.calls.empty()) {
        EXPECT_FALSE(PathExists(log_));
      } else {
        EXPECT_EQ(Calls(), ExpectedCalls(project, c.calls));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The object cannot be created.

// The ERROR message is not one of the texts that the switches drop: /q and
// /noerr leave it, so that a quiet run in a batch file still says why no
// job ran. A factory that answers S_OK but hands out no object has created
// nothing either: the same message, with the result it gave.
TEST_F(TarnetJob, ObjectThatIsNotCreated) {
  std::wstring project = Project("summary=Done\n");
  struct Case {
    const char* name;
    bool registered;
    const wchar_t* switches;
    std::string code;   // the COM result as printed
  };
  // Wine leaves the thread's last error at 0 for a class that is not
  // registered, so no system message stands between the two parts; after
  // S_OK no call failed that the last error could tell about.
  const std::string notRegistered = "-2147221164 (0x80040154)";
  const Case cases[] = {
      {"not registered", false, L"", notRegistered},
      {"not registered, noerr", false, L"/noerr", notRegistered},
      {"not registered, q", false, L"/q", notRegistered},
      {"S_OK without an object", true, L"", "0 (0x0)"},
      {"S_OK without an object, q", true, L"/q", "0 (0x0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unregister();
    if (c.registered) {
      ASSERT_TRUE(Register(BinPath(L"mailer_com.dll")));
    }
    ChildOptions options;
    options.env.push_back(L"MAILER_COM_CREATE=null");
    std::wstring arguments = std::wstring(c.switches) + L" \"" + project + L"\"";
    ChildResult r = RunChild(BinPath(L"TARNET.EXE"), arguments, options);
    ASSERT_TRUE(r.started);
    const std::string banner = wcscmp(c.switches, L"/q") == 0 ? "" : kBanner;
    EXPECT_EQ(r.out, banner + "ERROR:  failed to create the COM object, code " + c.code +
                         "\r\r\n" + kReinstall);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_FALSE(PathExists(log_));
  }
}

// A registered server that does not load: the message carries the system's
// text for the thread's last error (the loader's reason), not for the COM
// result, with its inserts filled with the server's file as registered.
// A server registered by a bare file name is not looked for in the current
// folder (here the job's folder): a DLL of that name there is not loaded.
TEST_F(TarnetJob, ServerThatDoesNotLoad) {
  struct Case {
    const char* name;
    std::wstring dll;
    DWORD lastError;              // as this process sees it, from its own current folder
    bool fromJobFolder = false;   // TARNET runs with the job's folder as its current one
    DWORD printed = 0;            // the error TARNET names, where it differs
  };
  // A working server of a name that TARNET's own folder and the system's do
  // not hold, planted in the job's folder.
  const wchar_t planted[] = L"sg_planted_server.dll";
  ASSERT_NO_FATAL_FAILURE(PlantServer(planted));
  std::wstring bin = BinFolder();
  std::wstring archRoot = bin.substr(0, bin.find_last_of(L'\\'));   // .../x64/bin -> .../x64
  std::wstring buildRoot = archRoot.substr(0, archRoot.find_last_of(L'\\'));
  std::wstring otherArch = sizeof(void*) == 8 ? L"x86" : L"x64";
  // A file that is no program at all.
  std::wstring notAProgram = folder_ + L"\\not a server.dll";
  ASSERT_TRUE(WriteFileBytes(notAProgram, "This is text.\r\n"));
  std::vector<Case> cases = {
      {"server file missing", folder_ + L"\\missing.dll", ERROR_MOD_NOT_FOUND},
      {"server file that is no program", notAProgram, ERROR_BAD_EXE_FORMAT},
      // TARNET searches no folder for a bare name with the altered order that
      // COM asks for: Wine 8 refuses the load as an invalid parameter.
      {"server by a bare name that only the current folder holds", planted, ERROR_MOD_NOT_FOUND,
       true, ERROR_INVALID_PARAMETER},
  };
  // A server of the other bitness never loads into this TARNET.EXE.
  std::wstring otherDll = buildRoot + L"\\" + otherArch + L"\\bin\\mailer_com.dll";
  if (PathExists(otherDll))
    cases.push_back({"server of the other bitness", otherDll, ERROR_BAD_EXE_FORMAT});
  else
    ADD_FAILURE() << "no server of the other bitness at " << Narrow(otherDll);

  std::wstring project = Project("summary=Done\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Register(c.dll));
    Creation here = CreateHere();
    ASSERT_LT(here.result, 0);
    ASSERT_EQ(here.lastError, c.lastError);
    const DWORD printed = c.printed != 0 ? c.printed : c.lastError;
    std::string message = LoaderMessageAsPrinted(printed, c.dll);
    ASSERT_NE(message, "");
    ChildOptions options;
    if (c.fromJobFolder) options.currentFolder = folder_;
    ChildResult r = RunChild(BinPath(L"TARNET.EXE"), L"/nologo \"" + project + L"\"", options);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out, "ERROR:  failed to create the COM object, code " +
                         std::to_string(static_cast<long>(here.result)) + " (0x" +
                         Hex(static_cast<DWORD>(here.result)) + ")\r\r\n" + message + kReinstall);
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_FALSE(PathExists(log_));
  }
}

}  // namespace
