// Spindrel's banner, usage text and missing-argument errors on a real
// 80-column console: Spindrel runs as a child sharing the test's console,
// with a screen buffer of the test's own as its standard output, which is
// read back cell by cell afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sg_core.h"
#include "sg_test_support.h"

namespace {

using Rows = std::vector<std::wstring>;

using Screen = ScreenBuffer;

ChildResult RunOnConsole(const std::wstring& tail) {
  ChildOptions options;
  options.inheritConsole = true;
  ChildResult r = RunChild(BinPath(L"Spindrel.exe"), tail, options);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  return r;
}

const Rows kBannerRows = {
    L"Spindrel 1.2 - Korvane Mailer File Processing Utility",
    L"Copyright (c) 2009-2024 Korvane Software. All rights reserved.",
    L"",
};

// The usage text folded at 78 columns: the switch line after the slash of
// "[/subject]", the file specification line after "Pelmo ".
const Rows kUsageRows = {
    L"Usage:",
    L"Spindrel filespec project [/attach] [/html] [/move\"dir\"] [/nologo] [/quiet] [/",
    L"subject] [/text]",
    L"",
    L"filespec The specification of files, each of which will launch a Pelmo",
    L"project.",
    L"project  The Korvane Mailer project to launch.",
    L"/attach  The source file is attached to the email.",
    L"/html    The source file is used for the HTML body.",
    L"/move    Move the source files to the specified target directory.",
    L"/nologo  Suppress logo banner.",
    L"/quiet   Quiet mode - no banner or operation status.",
    L"/subject The source filename should be put in the subject.",
    L"/text    The source file is used for the Text Body.",
    L"",
    L"Any other arguments are passed directly to Korvane Mailer.",
    L"",
};

Rows Join(const Rows& a, const Rows& b) {
  Rows all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

TEST(SpindrelOnConsole, BannerAndFoldedUsage) {
  Screen screen;
  ChildResult r = RunOnConsole(L"");
  EXPECT_EQ(r.exitCode, 0u);
  Rows expected = Join(kBannerRows, kUsageRows);
  EXPECT_EQ(screen.Rows(static_cast<int>(expected.size())), expected);
}

TEST(SpindrelOnConsole, UsageWithoutBanner) {
  Screen screen;
  ChildResult r = RunOnConsole(L"-NOLOGO /?");
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(screen.Rows(static_cast<int>(kUsageRows.size())), kUsageRows);
}

TEST(SpindrelOnConsole, MissingArguments) {
  {
    Screen screen;
    ChildResult r = RunOnConsole(L"/nologo");
    EXPECT_EQ(r.exitCode, 0xFFFFFFFFu);
    EXPECT_EQ(screen.Rows(3), (Rows{L"", L"The file specification is missing.", L""}));
  }
  {
    Screen screen;
    ChildResult r = RunOnConsole(L"*.txt");
    EXPECT_EQ(r.exitCode, 0xFFFFFFFFu);
    EXPECT_EQ(screen.Rows(6), Join(kBannerRows, Rows{L"", L"The project file is missing.", L""}));
  }
}

}  // namespace
