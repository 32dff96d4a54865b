// The key poll of the run over the files, on a real console: Spindrel runs as
// a child sharing this test's console, and while the first mailer runs a key
// event is written into the console's input.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "sg_core.h"
#include "sg_test_support.h"

namespace {

// Counts how often a text stands on the console screen.
int CountOnScreen(const std::wstring& text) {
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return -1;
  CONSOLE_SCREEN_BUFFER_INFO info;
  int count = -1;
  if (GetConsoleScreenBufferInfo(out, &info)) {
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    std::wstring screen(cells, L' ');
    DWORD got = 0;
    COORD origin = {0, 0};
    ReadConsoleOutputCharacterW(out, &screen[0], cells, origin, &got);
    screen.resize(got);
    count = 0;
    for (size_t at = screen.find(text); at != std::wstring::npos; at = screen.find(text, at + 1))
      ++count;
  }
  CloseHandle(out);
  return count;
}

// Blanks the screen buffer and puts the cursor home, so that what a run
// prints afterwards is all there is to find.
bool ClearScreen() {
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  CONSOLE_SCREEN_BUFFER_INFO info;
  bool ok = GetConsoleScreenBufferInfo(out, &info) != FALSE;
  if (ok) {
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    COORD origin = {0, 0};
    ok = FillConsoleOutputCharacterW(out, L' ', cells, origin, &done) &&
         SetConsoleCursorPosition(out, origin);
  }
  CloseHandle(out);
  return ok;
}

struct Key {
  WORD virtualKey;
  wchar_t ch;
};

// Puts key presses (each down and up) into the console's input in one go.
bool PressKeys(std::initializer_list<Key> keys) {
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  std::vector<INPUT_RECORD> records;
  for (const Key& k : keys) {
    for (int i = 0; i < 2; ++i) {
      INPUT_RECORD record = {};
      record.EventType = KEY_EVENT;
      KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      key.bKeyDown = i == 0;
      key.wRepeatCount = 1;
      key.wVirtualKeyCode = k.virtualKey;
      key.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(k.virtualKey, 0));
      key.uChar.UnicodeChar = k.ch;
      records.push_back(record);
    }
  }
  DWORD written = 0;
  BOOL ok = WriteConsoleInputW(in, records.data(), static_cast<DWORD>(records.size()), &written);
  CloseHandle(in);
  return ok && written == records.size();
}

bool PressKey(WORD virtualKey, wchar_t ch) { return PressKeys({{virtualKey, ch}}); }

// How many key events of one virtual key wait in the console's input.
int PendingKeyEvents(WORD virtualKey) {
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return -1;
  INPUT_RECORD records[256];
  DWORD got = 0;
  int count = -1;
  if (PeekConsoleInputW(in, records, 256, &got)) {
    count = 0;
    for (DWORD i = 0; i < got; ++i)
      if (records[i].EventType == KEY_EVENT &&
          records[i].Event.KeyEvent.wVirtualKeyCode == virtualKey)
        ++count;
  }
  CloseHandle(in);
  return count;
}

// Input from the terminal itself (script sends an end-of-file character when
// its own input ends) reaches the console's queue once a program waits on its
// input. Let it arrive now and drop it, so that Spindrel's poll sees only the
// key written by the test.
void DrainConsoleInput() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  for (int i = 0; i < 10 && WaitForSingleObject(in, 100) == WAIT_OBJECT_0; ++i)
    FlushConsoleInputBuffer(in);
  FlushConsoleInputBuffer(in);
}

bool WaitForFile(const std::wstring& path, DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 10) {
    if (PathExists(path)) return true;
    Sleep(10);
  }
  return false;
}

// Starts Spindrel with arguments, standard output and error into the file
// at outPath and standard input from this console, so that keys written into
// the console reach its poll. The environment it gets is this process's.
bool StartWithConsoleInput(const std::wstring& arguments, const std::wstring& outPath,
                           PROCESS_INFORMATION& pi) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  std::wstring exe = BinPath(L"Spindrel.exe");
  std::wstring line = L"\"" + exe + L"\" " + arguments;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = input;
  si.hStdOutput = output;
  si.hStdError = output;
  pi = {};
  const bool started = output != INVALID_HANDLE_VALUE && input != INVALID_HANDLE_VALUE &&
                       StartProcess(exe.c_str(), &line[0], TRUE, 0, nullptr, nullptr, &si, &pi);
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  return started;
}

int CountLines(const std::string& text) {
  int n = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
  return n;
}

struct Outcome {
  DWORD exitCode = 0xDEAD;
  std::string log;
};

// Runs Spindrel over a.txt, b.txt and c.txt with a move folder; each mailer
// waits a while, and once the first has started the key is pressed.
Outcome RunWithKey(const TempDir& dir, WORD virtualKey, wchar_t ch) {
  Outcome outcome;
  std::wstring in = dir / L"in", out = dir / L"out", log = dir / L"pelmo.log";
  std::wstring ready = dir / L"ready", go = dir / L"go";
  MakeFolder(in);
  MakeFolder(out);
  for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"}) WriteFileBytes(in + L"\\" + name, "x");
  DrainConsoleInput();

  // The first mailer runs until the key is in the console's input.
  SetEnvironmentVariableW(L"PELMO_LOG", log.c_str());
  SetEnvironmentVariableW(L"PELMO_READY", ready.c_str());
  SetEnvironmentVariableW(L"PELMO_GO", go.c_str());
  std::wstring exe = BinPath(L"Spindrel.exe");
  std::wstring line = L"\"" + exe + L"\" \"" + in + L"\\a.txt;b.txt;c.txt\" proj /nologo /move\"" +
                      out + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  BOOL started = StartProcess(exe.c_str(), &line[0], FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(L"PELMO_LOG", nullptr);
  SetEnvironmentVariableW(L"PELMO_READY", nullptr);
  SetEnvironmentVariableW(L"PELMO_GO", nullptr);
  if (!started) return outcome;
  CloseHandle(pi.hThread);

  EXPECT_TRUE(WaitForFile(ready, 30000)) << "the mailer did not start";
  EXPECT_TRUE(PressKey(virtualKey, ch));
  EXPECT_TRUE(WriteFileBytes(go, ""));
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 0xDEAD);
  GetExitCodeProcess(pi.hProcess, &outcome.exitCode);
  CloseHandle(pi.hProcess);
  ReadFileBytes(log, &outcome.log);
  return outcome;
}

}  // namespace

TEST(RunKeyPoll, EscStopsAfterTheCurrentFile) {
  ASSERT_TRUE(ClearScreen()) << "no console";
  TempDir dir;
  Outcome o = RunWithKey(dir, VK_ESCAPE, 27);
  EXPECT_EQ(0u, o.exitCode);
  EXPECT_EQ(1, CountLines(o.log));
  EXPECT_NE(std::string::npos, o.log.find("proj"));
  // The first file was run and moved; the others were not touched.
  EXPECT_TRUE(PathExists(dir / L"out\\a.txt"));
  EXPECT_FALSE(PathExists(dir / L"in\\a.txt"));
  EXPECT_TRUE(PathExists(dir / L"in\\b.txt"));
  EXPECT_TRUE(PathExists(dir / L"in\\c.txt"));
  EXPECT_EQ(1, CountOnScreen(L"Aborted by the user."));
}

TEST(RunKeyPoll, OtherKeysDoNotStopTheRun) {
  ASSERT_TRUE(ClearScreen()) << "no console";
  TempDir dir;
  Outcome o = RunWithKey(dir, 'A', L'a');
  EXPECT_EQ(0u, o.exitCode);
  EXPECT_EQ(3, CountLines(o.log));
  for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"}) {
    EXPECT_TRUE(PathExists(dir / (std::wstring(L"out\\") + name)));
    EXPECT_FALSE(PathExists(dir / (std::wstring(L"in\\") + name)));
  }
  EXPECT_EQ(0, CountOnScreen(L"Aborted by the user."));
  EXPECT_EQ(3, CountOnScreen(L"SRC: "));
}

// Standard output redirected to a file, standard input the console: the exact
// bytes show that quiet leaves the notices and the abort message, and that
// the message has no line end. Keys still pending at the end are discarded,
// so they do not reach whatever reads the console next.
TEST(RunKeyPoll, QuietAbortBytesAndPendingKeysDiscarded) {
  TempDir dir;
  std::wstring in = dir / L"in", log = dir / L"pelmo.log", ready = dir / L"ready";
  std::wstring outPath = dir / L"out.txt", go = dir / L"go";
  MakeFolder(in);
  for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"}) WriteFileBytes(in + L"\\" + name, "x");
  DrainConsoleInput();
  ASSERT_EQ(0, PendingKeyEvents('B'));

  SetEnvironmentVariableW(L"PELMO_LOG", log.c_str());
  SetEnvironmentVariableW(L"PELMO_READY", ready.c_str());
  SetEnvironmentVariableW(L"PELMO_GO", go.c_str());
  PROCESS_INFORMATION pi;
  const bool started = StartWithConsoleInput(
      L"\"" + in + L"\\a.txt;b.txt;missing.txt;c.txt\" proj /quiet", outPath, pi);
  SetEnvironmentVariableW(L"PELMO_LOG", nullptr);
  SetEnvironmentVariableW(L"PELMO_READY", nullptr);
  SetEnvironmentVariableW(L"PELMO_GO", nullptr);
  ASSERT_TRUE(started);
  CloseHandle(pi.hThread);

  EXPECT_TRUE(WaitForFile(ready, 30000)) << "the mailer did not start";
  // Esc ends the run; the key after it is still waiting when Spindrel ends.
  EXPECT_TRUE(PressKeys({{VK_ESCAPE, 27}, {'B', L'b'}}));
  EXPECT_TRUE(WriteFileBytes(go, ""));
  DWORD exitCode = 0xDEAD;
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 0xDEAD);
  GetExitCodeProcess(pi.hProcess, &exitCode);
  CloseHandle(pi.hProcess);

  EXPECT_EQ(1u, exitCode);   // missing.txt counts; what Esc left does not
  std::string out;
  ASSERT_TRUE(ReadFileBytes(outPath, &out));
  EXPECT_EQ("The file \"" + Narrow(in) + "\\missing.txt\" does not exist.\r\n\r\n"
            "Aborted by the user.",
            out);
  std::string logged;
  ReadFileBytes(log, &logged);
  EXPECT_EQ(1, CountLines(logged));
  EXPECT_EQ(0, PendingKeyEvents('B'));
}

// A run that waits for a file another run is handing over names the file,
// and Esc ends it there as everywhere: that file is not handed over.
struct FirstRun {
  std::wstring tail;
  ChildOptions options;
  ChildResult result;
  static DWORD WINAPI Body(void* self) {
    FirstRun* run = static_cast<FirstRun*>(self);
    run->result = RunChild(BinPath(L"Spindrel.exe"), run->tail, run->options);
    return 0;
  }
};

TEST(RunKeyPoll, EscEndsTheWaitForAnotherRunsFile) {
  TempDir dir;
  std::wstring in = dir / L"in", out = dir / L"out", log = dir / L"pelmo.log";
  std::wstring ready = dir / L"ready", outPath = dir / L"second.txt", go = dir / L"go";
  std::wstring a = in + L"\\a.txt";
  MakeFolder(in);
  MakeFolder(out);
  WriteFileBytes(a, "x");
  DrainConsoleInput();

  // The first run's input is a pipe: the key is not its to see. Its mailer
  // runs until the second run has ended.
  FirstRun first;
  first.tail = L"\"" + a + L"\" proj /nologo /move\"" + out + L"\"";
  first.options.env = {L"PELMO_LOG=" + log, L"PELMO_READY=" + ready, L"PELMO_GO=" + go};
  HANDLE thread = CreateThread(nullptr, 0, FirstRun::Body, &first, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  EXPECT_TRUE(WaitForFile(ready, 30000)) << "the mailer did not start";

  SetEnvironmentVariableW(L"PELMO_LOG", log.c_str());
  PROCESS_INFORMATION pi;
  const bool started = StartWithConsoleInput(L"\"" + a + L"\" proj /nologo", outPath, pi);
  SetEnvironmentVariableW(L"PELMO_LOG", nullptr);
  ASSERT_TRUE(started);
  CloseHandle(pi.hThread);

  const std::string waiting =
      "SRC: " + Narrow(a) + "\r\nAnother Spindrel run is handing over \"" + Narrow(a) +
      "\"; waiting for it to end.\r\nThis run waits at most 2 minutes; Esc ends the wait "
      "sooner.\r\n\r\n";
  std::string shown;
  for (int waited = 0; waited < 30000 && shown != waiting; waited += 20) {
    Sleep(20);
    ReadFileBytes(outPath, &shown);
  }
  EXPECT_EQ(waiting, shown) << "the second run did not say it waits";
  EXPECT_TRUE(PressKey(VK_ESCAPE, 27));
  DWORD exitCode = 0xDEAD;
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 0xDEAD);
  GetExitCodeProcess(pi.hProcess, &exitCode);
  CloseHandle(pi.hProcess);
  EXPECT_TRUE(WriteFileBytes(go, ""));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);

  EXPECT_EQ(0u, exitCode);
  std::string second;
  ASSERT_TRUE(ReadFileBytes(outPath, &second));
  EXPECT_EQ(waiting + "Aborted by the user.", second);
  EXPECT_EQ(0u, first.result.exitCode) << first.result.out;
  std::string logged;
  ReadFileBytes(log, &logged);
  EXPECT_EQ(1, CountLines(logged));   // the first run's start only
  EXPECT_TRUE(PathExists(out + L"\\a.txt"));
}
