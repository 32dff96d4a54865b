// Console writers on a real console (folding at the width, console write
// rather than file write) and the key poll driven through the console's
// input buffer. Runs on a pseudo-terminal, where Wine gives the program an
// 80-column console.
//
// Output goes to a screen buffer of our own, made the standard output for
// the test, so what was written can be read back cell by cell without the
// test framework's own lines in the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sg_core.h"
#include "console_capture.h"
#include "sg_test_support.h"

namespace {

using Screen = ScreenBuffer;
using Rows = std::vector<std::wstring>;

TEST(ConsoleWriters, ConsoleReceivesWideCharactersUnchanged) {
  Screen screen;
  ASSERT_EQ(screen.Width(), 80);
  // Omega is missing from the ANSI code page: a file would get "?".
  WriteTextW(L"Caf\u00e9 \u03a9 end\r\n", 12);
  WriteFormatW(L"%s=%d\r\n", L"\u03a9", 5);
  WriteWrappedW(L"wrapped \u03a9\r\n");
  WriteFormatA("%s %d\r\n", "narrow", 7);
  WriteBytesA("bytes", 5);
  EXPECT_EQ(screen.Rows(6), (Rows{L"Caf\u00e9 \u03a9 end", L"\u03a9=5", L"wrapped \u03a9", L"narrow 7", L"bytes", L""}));
}

// The console's own handles are asked about as consoles.
TEST(CannotBeConsole, NotTheConsole) {
  Screen screen;
  EXPECT_FALSE(CannotBeConsole(GetStdHandle(STD_OUTPUT_HANDLE)));
  EXPECT_FALSE(CannotBeConsole(GetStdHandle(STD_INPUT_HANDLE)));
}

TEST(ConsoleWriters, FoldsAtWidthMinusTwo) {
  struct Case {
    const char* name;
    std::string text;
    Rows rows;
  };
  const std::string usage =
      "Spindrel filespec project [/attach] [/html] [/move\"dir\"] [/nologo] [/quiet] [/subject] [/text]\r\n";
  const Case cases[] = {
      // The last break character within 78 is the slash of "[/subject]".
      {"usage line", usage,
       {L"Spindrel filespec project [/attach] [/html] [/move\"dir\"] [/nologo] [/quiet] [/",
        L"subject] [/text]", L""}},
      // Folded at a space: the next line starts with the following word.
      {"space", std::string(70, 'a') + " bbbbbbbbbbbb cc",
       {std::wstring(70, L'a'), L"bbbbbbbbbbbb cc", L""}},
      // No break character: cut hard after 78 characters.
      {"hard", std::string(100, 'x'), {std::wstring(78, L'x'), std::wstring(22, L'x'), L""}},
      // Existing line ends restart the count; none is added before one.
      {"line ends", "abc\r\n" + std::string(78, 'y') + "\r\n" + std::string(78, 'z') + "\r\nend",
       {L"abc", std::wstring(78, L'y'), std::wstring(78, L'z'), L"end", L""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Screen screen;
      WriteWrappedA(c.text.c_str());
      EXPECT_EQ(screen.Rows(static_cast<int>(c.rows.size())), c.rows);
    }
    {
      // The wide wrapped writer folds the same way.
      Screen screen;
      WriteWrappedW(Widen(c.text).c_str());
      EXPECT_EQ(screen.Rows(static_cast<int>(c.rows.size())), c.rows);
    }
    {
      Screen screen;
      WriteFormatWrappedA("%s", c.text.c_str());
      EXPECT_EQ(screen.Rows(static_cast<int>(c.rows.size())), c.rows);
    }
  }
}

TEST(ConsoleWriters, FullStopKeepsBothSpacesAtTheFold) {
  // "end." reaches the width exactly; both spaces after it stay on the first
  // line, which then fills all 80 columns, and the next text starts a row.
  Screen screen;
  WriteWrappedA((std::string(73, 'x') + " end.  more").c_str());
  std::wstring first = screen.Row(0);
  EXPECT_EQ(first, std::wstring(73, L'x') + L" end.");
  // The second line starts with the next word, not with a space.
  std::wstring next = screen.Row(1).empty() ? screen.Row(2) : screen.Row(1);
  EXPECT_EQ(next, L"more");
}

TEST(ConsoleWriters, WidthFollowsTheConsole) {
  // A 100-column buffer folds at 98.
  Screen screen(100);
  std::string text = std::string(90, 'a') + " bbbbbbb ccc";
  WriteWrappedA(text.c_str());
  EXPECT_EQ(screen.Rows(3), (Rows{std::wstring(90, L'a') + L" bbbbbbb", L"ccc", L""}));
}

TEST(ConsoleFatalHandlers, EmptyLineMessageLineEnd) {
  {
    Screen screen;
    NarrowConsoleFatalHandler("The file specification is missing.");
    EXPECT_EQ(screen.Rows(3), (Rows{L"", L"The file specification is missing.", L""}));
    EXPECT_EQ(screen.Cursor().X, 0);
    EXPECT_EQ(screen.Cursor().Y, 2);
  }
  {
    // Already ending in CR LF: no second line end.
    Screen screen;
    NarrowConsoleFatalHandler("Stopped.\r\n");
    EXPECT_EQ(screen.Cursor().Y, 2);
    EXPECT_EQ(screen.Cursor().X, 0);
  }
  {
    // Folded at the console width.
    Screen screen;
    std::string text;
    for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " ";
    NarrowConsoleFatalHandler(text.c_str());
    EXPECT_EQ(screen.Row(0), L"");
    EXPECT_EQ(screen.Row(1),
              L"word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 word10 word11");
    EXPECT_EQ(screen.Row(2).substr(0, 7), L"word12 ");
  }
  {
    Screen screen;
    WideConsoleFatalHandler(L"Wide \u03a9 message");
    EXPECT_EQ(screen.Rows(3), (Rows{L"", L"Wide \u03a9 message", L""}));
    EXPECT_EQ(screen.Cursor().Y, 2);
  }
  {
    Screen screen;
    WideConsoleFatalHandler(L"");
    EXPECT_EQ(screen.Cursor().Y, 1);
    EXPECT_EQ(screen.Cursor().X, 0);
  }
}

// ---------------------------------------------------------------------------
// Redirected output on a console set to UTF-8 (code page 65001, as "chcp
// 65001" sets it): every writer writes UTF-8; on any other code page the
// ANSI bytes of old.

// Sets the console's code pages while the object lives (chcp sets both).
class ConsoleCodePage {
 public:
  explicit ConsoleCodePage(UINT codePage) { Set(codePage); }
  ConsoleCodePage() = default;
  ~ConsoleCodePage() {
    SetConsoleOutputCP(output_);
    SetConsoleCP(input_);
  }
  ConsoleCodePage(const ConsoleCodePage&) = delete;
  ConsoleCodePage& operator=(const ConsoleCodePage&) = delete;
  void Set(UINT codePage) {
    ASSERT_TRUE(SetConsoleOutputCP(codePage));
    ASSERT_EQ(GetConsoleOutputCP(), codePage);
  }

 private:
  UINT output_ = GetConsoleOutputCP();
  UINT input_ = GetConsoleCP();
};

// Cyrillic, Japanese, an emoji (a surrogate pair) and a Latin-1 letter.
const wchar_t kNames[] = L"\u0444.txt \u30c7\u30fc\u30bf.txt \U0001F600.txt caf\u00e9";

TEST(RedirectedOutput, Utf8ConsoleGetsUtf8EveryOtherCodePageAnsi) {
  const std::wstring names = kNames;
  struct Case {
    UINT codePage;
    std::string wide;     // what kNames arrives as
    std::string narrow;   // what the ANSI text "caf\xE9" arrives as
  };
  const Case cases[] = {
      {65001, Narrow(names), "caf\xC3\xA9"},
      // The console's own code pages change nothing: ANSI, "?" for the rest.
      {437, Ansi(names), "caf\xE9"},
      {1252, Ansi(names), "caf\xE9"},
  };
  ASSERT_NE(Ansi(names), Narrow(names));
  ConsoleCodePage restore;
  CapturedOutput out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    restore.Set(c.codePage);
    WriteTextW(names.c_str(), static_cast<int>(names.size()));
    EXPECT_EQ(out.Take(), c.wide);
    WriteFormatW(L"<%s>", names.c_str());
    EXPECT_EQ(out.Take(), "<" + c.wide + ">");
    WriteWrappedW(names.c_str());
    EXPECT_EQ(out.Take(), c.wide);
    WriteBytesA("caf\xE9", 4);
    EXPECT_EQ(out.Take(), c.narrow);
    WriteFormatA("<%s>", "caf\xE9");
    EXPECT_EQ(out.Take(), "<" + c.narrow + ">");
    WriteWrappedA("caf\xE9");
    EXPECT_EQ(out.Take(), c.narrow);
    WriteFormatWrappedA("%s", "caf\xE9");
    EXPECT_EQ(out.Take(), c.narrow);
    NarrowConsoleFatalHandler("caf\xE9");
    EXPECT_EQ(out.Take(), "\r\n" + c.narrow + "\r\n");
  }
}

TEST(RedirectedOutput, LongTextOnAUtf8ConsoleArrivesWhole) {
  // Written a part at a time on fixed buffers: no character is split, so the
  // bytes are those of one conversion of the whole text.
  std::wstring wide;
  for (int i = 0; i < 700; ++i) wide += L"\u30c7\U0001F600\u0444";
  std::string narrow(5000, '\xE9');
  std::string expectedNarrow;
  for (int i = 0; i < 5000; ++i) expectedNarrow += "\xC3\xA9";
  ConsoleCodePage utf8(65001);
  CapturedOutput out;
  WriteTextW(wide.c_str(), static_cast<int>(wide.size()));
  EXPECT_EQ(out.Take(), Narrow(wide));
  WriteWrappedW(wide.c_str());
  EXPECT_EQ(out.Take(), Narrow(wide));
  WriteBytesA(narrow.c_str(), static_cast<int>(narrow.size()));
  EXPECT_EQ(out.Take(), expectedNarrow);
  WriteWrappedA(narrow.c_str());
  EXPECT_EQ(out.Take(), expectedNarrow);
}

// Spindrel's whole run as a user logs it: a batch file that sets the code
// page with chcp and redirects Spindrel's output to a file.
TEST(RedirectedOutput, SpindrelLogAfterChcp65001HoldsEveryName) {
  TempDir dir;
  const std::wstring in = dir / L"in";
  ASSERT_TRUE(MakeFolder(in));
  const std::wstring files[] = {L"\u0444.txt", L"\u30c7\u30fc\u30bf.txt", L"\U0001F600.txt"};
  for (const std::wstring& name : files) ASSERT_TRUE(WriteFileBytes(in + L"\\" + name, "x"));
  struct Case {
    const char* chcp;
    bool utf8;
  };
  const Case cases[] = {{"chcp 65001 >nul\r\n", true}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8 ? "chcp 65001" : "default code page");
    ConsoleCodePage restore;
    std::wstring log = dir / L"log.txt";
    std::wstring batch = dir / L"run.bat";
    ASSERT_TRUE(WriteFileBytes(batch, std::string("@echo off\r\n") + c.chcp +
                                          "\"%SG_EXE%\" \"%SG_SPEC%\" Letter.kpj /attach /nologo"
                                          " > \"%SG_LOG%\"\r\n"));
    ChildOptions options;
    options.inheritConsole = true;
    options.env = {L"SG_EXE=" + BinPath(L"Spindrel.exe"), L"SG_SPEC=" + in + L"\\*.txt",
                   L"SG_LOG=" + log};
    ChildResult r = RunChild(L"C:\\windows\\system32\\cmd.exe", L"/c \"" + batch + L"\"", options);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0u);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(log, &bytes));
    for (const std::wstring& name : files) {
      std::wstring path = in + L"\\" + name;
      std::string shown = c.utf8 ? Narrow(path) : Ansi(path);
      // The mailer's path as Spindrel composes it: its short form.
      std::string cmd =
          Narrow(ShortForm(BinPath(L"pelmo.exe"))) + " \"Letter.kpj\"  /attach\"" + shown + "\" ";
      EXPECT_NE(bytes.find("SRC: " + shown + "\r\nCMD: " + cmd + "\r\n"), std::string::npos)
          << bytes;
    }
  }
}

// ---------------------------------------------------------------------------
// The key poll, fed through WriteConsoleInputW.

INPUT_RECORD Key(bool down, WORD vk, wchar_t ch, DWORD state = 0) {
  INPUT_RECORD record = {};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = vk;
  record.Event.KeyEvent.uChar.UnicodeChar = ch;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

INPUT_RECORD Focus() {
  INPUT_RECORD record = {};
  record.EventType = FOCUS_EVENT;
  record.Event.FocusEvent.bSetFocus = TRUE;
  return record;
}

class PollKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(in_, &mode)) << "the standard input is not a console";
    // Input from the terminal itself (script sends an end-of-file character
    // when its own input ends) reaches the console's queue only once the
    // program waits on its input: let it arrive now and drop it, so that the
    // poll reads only the records written here.
    for (int i = 0; i < 10 && WaitForSingleObject(in_, 100) == WAIT_OBJECT_0; ++i)
      FlushConsoleInputBuffer(in_);
    FlushConsoleInputBuffer(in_);
  }
  void TearDown() override { FlushConsoleInputBuffer(in_); }
  void Put(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(in_, records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
  }
  DWORD Pending() {
    DWORD count = 0;
    GetNumberOfConsoleInputEvents(in_, &count);
    return count;
  }
  HANDLE in_ = nullptr;
};

TEST_F(PollKeyTest, KeyCodes) {
  struct Case {
    const char* name;
    std::vector<INPUT_RECORD> events;
    uint32_t code;
  };
  const Case cases[] = {
      {"Ctrl+a", {Key(true, 'A', 1, LEFT_CTRL_PRESSED)}, 1 | KeyCtrl},
      {"right Ctrl+Shift+a", {Key(true, 'A', 1, RIGHT_CTRL_PRESSED | SHIFT_PRESSED)}, 1 | KeyCtrl | KeyShift},
      {"Shift+a", {Key(true, 'A', L'A', SHIFT_PRESSED)}, 65},
      {"a", {Key(true, 'A', L'a')}, 97},
      {"Alt+x", {Key(true, 'X', L'x', LEFT_ALT_PRESSED)}, 'x' | KeyAlt},
      {"F1", {Key(true, VK_F1, 0)}, 112 | KeyVirtual},
      {"Shift+F1", {Key(true, VK_F1, 0, SHIFT_PRESSED)}, 112 | KeyShift},
      {"right arrow", {Key(true, VK_RIGHT, 0, ENHANCED_KEY)}, VK_RIGHT | KeyEnhanced},
      {"Ctrl+right arrow", {Key(true, VK_RIGHT, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED)},
       VK_RIGHT | KeyEnhanced | KeyCtrl},
      // Other characters come alone, without modifier bits.
      {"Shift+1", {Key(true, '1', L'!', SHIFT_PRESSED)}, '!'},
      {"Alt+5", {Key(true, '5', L'5', RIGHT_ALT_PRESSED)}, '5'},
      {"e acute", {Key(true, 0xDE, 0xE9, SHIFT_PRESSED)}, 0xE9},
      {"Esc", {Key(true, VK_ESCAPE, 27)}, 27},
      {"Ctrl+Shift+Esc", {Key(true, VK_ESCAPE, 27, LEFT_CTRL_PRESSED | SHIFT_PRESSED)}, 27},
      {"Enter", {Key(true, VK_RETURN, 13)}, 13},
      // Modifiers alone give 0.
      {"Shift alone", {Key(true, VK_SHIFT, 0, SHIFT_PRESSED)}, 0},
      {"Ctrl alone", {Key(true, VK_CONTROL, 0, LEFT_CTRL_PRESSED)}, 0},
      // Releases and other events before the key are skipped.
      {"after releases", {Key(false, 'Q', L'q'), Focus(), Key(false, VK_F2, 0), Key(true, 'B', L'b')}, 'b'},
      // Alt and a number on the keypad.
      {"Alt+65",
       {Key(true, VK_MENU, 0, LEFT_ALT_PRESSED), Key(true, VK_NUMPAD6, 0, LEFT_ALT_PRESSED),
        Key(false, VK_NUMPAD6, 0, LEFT_ALT_PRESSED), Key(true, VK_NUMPAD5, 0, LEFT_ALT_PRESSED),
        Key(false, VK_NUMPAD5, 0, LEFT_ALT_PRESSED), Key(false, VK_MENU, 0)},
       65},
      {"Alt+1234 with repeated Alt",
       {Key(true, VK_MENU, 0, LEFT_ALT_PRESSED), Key(true, VK_NUMPAD1, 0, LEFT_ALT_PRESSED),
        Key(true, VK_MENU, 0, LEFT_ALT_PRESSED), Key(true, VK_NUMPAD2, 0, LEFT_ALT_PRESSED), Focus(),
        Key(true, VK_NUMPAD3, 0, LEFT_ALT_PRESSED), Key(true, VK_NUMPAD4, 0, LEFT_ALT_PRESSED),
        Key(false, VK_MENU, 0)},
       1234},
      {"Alt+0", {Key(true, VK_MENU, 0, LEFT_ALT_PRESSED), Key(true, VK_NUMPAD0, 0, LEFT_ALT_PRESSED),
                 Key(false, VK_MENU, 0)},
       0},
      {"Alt released alone", {Key(true, VK_MENU, 0, LEFT_ALT_PRESSED), Key(false, VK_MENU, 0)}, 0},
      // Digits, then another key: the collection ends with 0.
      {"Alt+6 then x",
       {Key(true, VK_MENU, 0, LEFT_ALT_PRESSED), Key(true, VK_NUMPAD6, 0, LEFT_ALT_PRESSED),
        Key(true, 'X', L'x', LEFT_ALT_PRESSED)},
       0},
      // No digits, then another key: that key, with Alt.
      {"Alt then F5", {Key(true, VK_MENU, 0, LEFT_ALT_PRESSED), Key(true, VK_F5, 0, LEFT_ALT_PRESSED)},
       VK_F5 | KeyAlt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlushConsoleInputBuffer(in_);
    Put(c.events);
    EXPECT_EQ(PollKey(), c.code);
  }
}

TEST_F(PollKeyTest, NoInputGivesZeroAtOnce) {
  EXPECT_EQ(Pending(), 0u);
  EXPECT_EQ(PollKey(), 0u);
  // Only releases: consumed, and still 0.
  Put({Key(false, 'A', L'a'), Focus()});
  EXPECT_EQ(PollKey(), 0u);
  EXPECT_EQ(Pending(), 0u);
}

TEST_F(PollKeyTest, OneKeyPerCall) {
  Put({Key(true, 'A', L'a'), Key(false, 'A', L'a'), Key(true, VK_ESCAPE, 27), Key(true, 'C', L'c')});
  EXPECT_EQ(PollKey(), 97u);
  EXPECT_EQ(Pending(), 3u);   // nothing after the first key-down was read
  EXPECT_EQ(PollKey(), 27u);
  EXPECT_EQ(PollKey(), 99u);
  EXPECT_EQ(PollKey(), 0u);
}

}  // namespace
