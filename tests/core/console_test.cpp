// Console writers with redirected output, and the key poll without a console.
// The writers ask for the standard handles on every call, so the tests point
// the standard output at a file (or the standard input at a pipe) in-process.
#include <gtest/gtest.h>

#include <string>

#include "sg_core.h"
#include "console_capture.h"
#include "sg_test_support.h"

namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(ConsoleWriters, RedirectedTextArrivesAsBytesWithoutFolding) {
  CapturedOutput out;
  ASSERT_EQ(out.Take(), "");

  WriteBytesA("ab\0c", 4);
  EXPECT_EQ(out.Take(), std::string("ab\0c", 4));
  WriteBytesA("ignored", 0);
  WriteBytesA("ignored", -1);
  EXPECT_EQ(out.Take(), "");

  // Wide text in the ANSI code page (1252): e acute exists, the rest is "?".
  WriteTextW(L"Caf\u00e9 \u4e2d\u6587 \u4e00!", 10);
  EXPECT_EQ(out.Take(), "Caf\xe9 ?? ?!");
  WriteTextW(L"abcdef", 3);
  EXPECT_EQ(out.Take(), "abc");
  WriteTextW(L"abc", 0);
  WriteTextW(nullptr, 5);
  EXPECT_EQ(out.Take(), "");

  WriteFormatA("%s %d%%\r\n", "done", 50);
  EXPECT_EQ(out.Take(), "done 50%\r\n");
  WriteFormatA("%s", "");
  EXPECT_EQ(out.Take(), "");
  // "%s" in a wide format takes wide text.
  WriteFormatW(L"SRC %s (%d)\r\n", L"Z:\\a\u00e9\u4e2d.txt", 3);
  EXPECT_EQ(out.Take(), "SRC Z:\\a\xe9?.txt (3)\r\n");

  // The wrapped writers leave redirected text as it is.
  std::string longLine = Repeat("folding words ", 20) + "\r\n" + std::string(200, 'x');
  WriteWrappedA(longLine.c_str());
  EXPECT_EQ(out.Take(), longLine);
  std::wstring longWide = Widen(Repeat("wide words ", 20)) + L"\u4e00";
  WriteWrappedW(longWide.c_str());
  EXPECT_EQ(out.Take(), Repeat("wide words ", 20) + "?");
  WriteWrappedA("");
  WriteWrappedA(nullptr);
  WriteWrappedW(L"");
  WriteWrappedW(nullptr);
  EXPECT_EQ(out.Take(), "");
  WriteFormatWrappedA("%s-%d", Repeat("abc ", 30).c_str(), 9);
  EXPECT_EQ(out.Take(), Repeat("abc ", 30) + "-9");
}

TEST(ConsoleWriters, FormattedLengthLimits) {
  CapturedOutput out;
  std::string big(20000, 'q');
  // The plain formatted writers have no limit ...
  WriteFormatA("<%s>", big.c_str());
  EXPECT_EQ(out.Take(), "<" + big + ">");
  std::wstring bigW(20000, L'w');
  WriteFormatW(L"<%s>", bigW.c_str());
  EXPECT_EQ(out.Take(), "<" + std::string(20000, 'w') + ">");
  // ... the wrapped one cuts at 16,383 bytes.
  WriteFormatWrappedA("<%s>", big.c_str());
  EXPECT_EQ(out.Take(), "<" + std::string(16382, 'q'));
}

TEST(ConsoleWriters, LongWideTextArrivesAsOneConversionWould) {
  // A file receives long wide text converted a part at a time, on a fixed
  // buffer; a part never ends inside a surrogate pair or before a combining
  // accent, so the bytes are those of one conversion of the whole text.
  const std::wstring cases[] = {
      std::wstring(1023, L'a') + L"e\u0301" + std::wstring(5000, L'b'),
      std::wstring(5000, L'\u00fc'),
      std::wstring(1023, L'\u00fc') + L"\U0001F600end" + std::wstring(4000, L'c'),
  };
  CapturedOutput out;
  for (const std::wstring& text : cases) {
    SCOPED_TRACE(text.size());
    String whole;
    ASSERT_TRUE(WideToAnsiText(text.c_str(), static_cast<int>(text.size()), whole));
    WriteTextW(text.c_str(), static_cast<int>(text.size()));
    EXPECT_EQ(out.Take(), std::string(whole.Text(), whole.Length()));
    WriteWrappedW(text.c_str());
    EXPECT_EQ(out.Take(), std::string(whole.Text(), whole.Length()));
  }
}

TEST(PollKey, RedirectedInputGivesZero) {
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  DWORD put = 0;
  WriteFile(write, "\x1b\x1b", 2, &put, nullptr);   // Esc bytes: not console events
  HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, read);
  uint32_t first = PollKey();
  uint32_t second = PollKey();
  SetStdHandle(STD_INPUT_HANDLE, saved);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 0u);
  // Nothing was consumed: the poll does not read a pipe.
  char bytes[4] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(read, bytes, 4, &got, nullptr));
  EXPECT_EQ(got, 2u);
  CloseHandle(read);
  CloseHandle(write);
}

}  // namespace

// What the writers and the key poll never ask the console about: a file on
// disk (its device type is a disk under Windows and a disk file system under
// Wine), a pipe and NUL. A console handle is asked (see the console suite).
TEST(CannotBeConsole, FilesPipesAndNul) {
  TempDir dir;
  HANDLE file = CreateFileW((dir / L"log.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CannotBeConsole(file));
  EXPECT_TRUE(CannotBeConsole(write));
  EXPECT_TRUE(CannotBeConsole(read));
  EXPECT_TRUE(CannotBeConsole(nul));
  CloseHandle(file);
  CloseHandle(read);
  CloseHandle(write);
  CloseHandle(nul);
}
