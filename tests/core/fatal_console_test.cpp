// Fatal reports on a real 80-column console with the heap exhausted: the
// report is folded and written without a single allocation. The reports run
// in exhausted_driver.exe, a child sharing the test's console, with a screen
// buffer of the test's own as its standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sg_core.h"
#include "sg_test_support.h"

namespace {

using Rows = std::vector<std::wstring>;

constexpr DWORD kFatalExit = 0xFFFFFFFFu;

bool IsStackRow(const std::wstring& row) {
  // Eight words of eight upper-case hexadecimal digits, a space between.
  if (row.size() != 8 * 9 - 1) return false;
  for (size_t i = 0; i < row.size(); ++i) {
    bool gap = i % 9 == 8;
    if (gap ? row[i] != L' ' : wcschr(L"0123456789ABCDEF", row[i]) == nullptr || row[i] == 0)
      return false;
  }
  return true;
}

TEST(FatalOnConsole, ReportsReachTheConsoleWithTheHeapExhausted) {
  struct Case {
    const wchar_t* mode;
    Rows rows;
  };
  // The wide message, folded at 78 columns after "twelve ".
  const Case cases[] = {
      {L"wide",
       {L"", L"Omega \u03a9 one two three four five six seven eight nine ten eleven twelve",
        L"thirteen end.", L""}},
      // Without a wide handler the narrow one gets the ANSI text, where the
      // code page's nearest letter stands for omega.
      {L"widetonarrow",
       {L"", L"Omega O one two three four five six seven eight nine ten eleven twelve",
        L"thirteen end.", L""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.mode));
    ScreenBuffer screen;
    ChildOptions options;
    options.inheritConsole = true;
    ChildResult r = RunChild(BinPath(L"exhausted_driver.exe"), c.mode, options);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, kFatalExit);   // 4 would mean the heap was not exhausted
    EXPECT_EQ(screen.Rows(static_cast<int>(c.rows.size())), c.rows);
    EXPECT_EQ(screen.Cursor().Y, 3);
    EXPECT_EQ(screen.Cursor().X, 0);
  }
}

TEST(FatalOnConsole, OutOfMemoryReportWithTheHeapExhausted) {
  ScreenBuffer screen;
  ChildOptions options;
  options.inheritConsole = true;
  ChildResult r = RunChild(BinPath(L"exhausted_driver.exe"), L"report", options);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, kFatalExit);
  // A carriage return alone starts every row of eight stack words, so on a
  // console each row overwrites the one before: the last row of words stays,
  // in place of "Stack contents:".
  Rows rows = screen.Rows(7);
  EXPECT_EQ(Rows(rows.begin(), rows.begin() + 5),
            (Rows{L"", L"Out Of Memory.", L"Advice: Make sure the hard drive is not full.",
                  L"Requested size = 64 (0x00000040)", L""}));
  EXPECT_TRUE(IsStackRow(rows[5])) << Narrow(rows[5]);
  EXPECT_EQ(rows[6], L"");
  EXPECT_EQ(screen.Cursor().Y, 6);
  EXPECT_EQ(screen.Cursor().X, 0);
}

}   // namespace
