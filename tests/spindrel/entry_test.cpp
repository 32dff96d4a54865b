// Spindrel's entry: the argument splitter and the argument reading as
// functions (from Spindrel's library), and the program's
// banner, usage text, missing-argument errors and exit codes as a child with
// redirected output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sg_core.h"
#include "sg_test_support.h"
#include "spindrel/args.h"

namespace {

constexpr DWORD kFatalExit = 0xFFFFFFFFu;

std::wstring Text(const String& s) { return std::wstring(s.TextW(), s.CountW()); }

// ---------------------------------------------------------------------------
// Splitting.

std::vector<std::wstring> SplitAll(const std::wstring& line) {
  String remaining(line.c_str());
  std::vector<std::wstring> args;
  while (!remaining.IsEmpty()) {
    String arg = NextArgument(remaining);
    if (arg.IsEmpty()) break;
    args.push_back(Text(arg));
  }
  return args;
}

TEST(NextArgument, Splitting) {
  using Args = std::vector<std::wstring>;
  struct Case {
    std::wstring line;
    Args args;
  };
  const Case cases[] = {
      {L"a b  c", {L"a", L"b", L"c"}},
      {L"  \t lead trail  ", {L"lead", L"trail"}},
      {L"a\tb\r\nc", {L"a", L"b", L"c"}},
      // Quotes stay in the argument and keep their spaces.
      {L"\"a b\" c", {L"\"a b\"", L"c"}},
      {L"x\"a b\"y z", {L"x\"a b\"y", L"z"}},
      {L"\"a\"b\"c d\"", {L"\"a\"b\"c d\""}},
      // Two quotes inside a quoted segment give one.
      {L"\"say \"\"hi\"\"\" next", {L"\"say \"hi\"\"", L"next"}},
      {L"\"\"\"\"\"\"", {L"\"\"\"\""}},
      // An unterminated quote takes the rest of the line, spaces and all.
      {L"one \"two three  four", {L"one", L"\"two three  four\""}},
      {L"\"a\"\"", {L"\"a\"\""}},
      {L"\"", {L"\"\""}},
      {L"\"\"", {L"\"\""}},
      {L"\"\" x", {L"\"\"", L"x"}},
      // A backslash means nothing special.
      {L"back\\\"slash x\" y", {L"back\\\"slash x\"", L"y"}},
      {L"C:\\dir\\ \\\\server", {L"C:\\dir\\", L"\\\\server"}},
      // Non-ASCII and control characters are ordinary characters.
      {L"Caf\u00e9 \u4e2d\u6587 \x01\x7f", {L"Caf\u00e9", L"\u4e2d\u6587", L"\x01\x7f"}},
      {L"", {}},
      {L" \t\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.line));
    EXPECT_EQ(SplitAll(c.line), c.args);
  }
}

TEST(NextArgument, RemovesOnlyTheArgumentAndTheSpaceThatEndedIt) {
  String remaining(L"one  two");
  EXPECT_EQ(Text(NextArgument(remaining)), L"one");
  EXPECT_EQ(Text(remaining), L" two");
  remaining = String(L"\"a b\"\tc");
  EXPECT_EQ(Text(NextArgument(remaining)), L"\"a b\"");
  EXPECT_EQ(Text(remaining), L"c");   // the tab after the closing quote ended it
  remaining = String(L"   ");
  EXPECT_EQ(Text(NextArgument(remaining)), L"");
  EXPECT_TRUE(remaining.IsEmpty());
}

// ---------------------------------------------------------------------------
// Reading the arguments.

struct Expected {
  std::wstring specification, project, move, pass;
  std::string flags;   // the flags that are set, in this order, space separated
};

std::string Flags(const RunSettings& s) {
  std::string flags;
  auto add = [&](bool on, const char* name) {
    if (!on) return;
    if (!flags.empty()) flags += " ";
    flags += name;
  };
  add(s.attach, "attach");
  add(s.text, "text");
  add(s.html, "html");
  add(s.subject, "subject");
  add(s.nologo, "nologo");
  add(s.quiet, "quiet");
  add(s.help, "help");
  return flags;
}

TEST(ReadArguments, SortsSwitchesPositionalsAndPassThrough) {
  struct Case {
    std::wstring tail;   // after the program name
    Expected expected;
  };
  const Case cases[] = {
      // Nothing after the program name: the usage text.
      {L"", {L"", L"", L"", L"", "help"}},
      {L"   \t\r\n ", {L"", L"", L"", L"", "help"}},
      {L"/?", {L"", L"", L"", L"", "help"}},
      {L"-? a b", {L"a", L"b", L"", L"", "help"}},
      {L"*.txt job.pmp", {L"*.txt", L"job.pmp", L"", L"", ""}},
      {L"\"C:\\My Files\\*.txt\" \" job.pmp \"", {L"C:\\My Files\\*.txt", L"job.pmp", L"", L"", ""}},
      // Either prefix, any letter case.
      {L"/NOLOGO -NoLogo a b", {L"a", L"b", L"", L"", "nologo"}},
      {L"a b -QUIET /Attach /TEXT -html -Subject",
       {L"a", L"b", L"", L"", "attach text html subject quiet"}},
      {L"/quiet /quiet", {L"", L"", L"", L"", "quiet"}},
      // Near misses go to the mailer as written, each with one space.
      {L"a b /nolog -nologoo /quie /?x /+text", {L"a", L"b", L"", L"/nolog -nologoo /quie /?x /+text ", ""}},
      // A soft hyphen is not part of any switch word, though the locale's
      // comparison would skip it.
      {L"a b /no\u00adlogo", {L"a", L"b", L"", L"/no\u00adlogo ", ""}},
      // A switch inside one pair of quotes is still a switch.
      {L"\"/quiet\" \"-text\" a b", {L"a", L"b", L"", L"", "text quiet"}},
      // A third positional argument and unknown switches reach the mailer
      // exactly as split off, quotes included.
      {L"a b \"c d\" /x -y:\"z w\" e", {L"a", L"b", L"", L"\"c d\" /x -y:\"z w\" e ", ""}},
      // Move: the folder follows the word directly.
      {L"/move\"C:\\Out Dir\" a b", {L"a", L"b", L"C:\\Out Dir", L"", ""}},
      {L"-MOVEC:\\x a b", {L"a", L"b", L"C:\\x", L"", ""}},
      {L"/Move\"  spaced  \" a b", {L"a", L"b", L"spaced", L"", ""}},
      {L"/move\"C:\\a\" a b /move\"D:\\b\"", {L"a", L"b", L"D:\\b", L"", ""}},
      {L"/move\"C:\\a\" a b /move", {L"a", L"b", L"", L"", ""}},
      {L"/moveable a b", {L"a", L"b", L"able", L"", ""}},
      {L"/mov a b", {L"a", L"b", L"", L"/mov ", ""}},
      // A space between the switch and the folder: the folder is positional.
      {L"/move \"C:\\dir\" specification proj", {L"C:\\dir", L"specification", L"", L"proj ", ""}},
      // An argument of only two quotes takes no slot while one is free.
      {L"\"\" a b", {L"a", L"b", L"", L"", ""}},
      {L"a \"\" b", {L"a", L"b", L"", L"", ""}},
      {L"a b \"\"", {L"a", L"b", L"", L"\"\" ", ""}},
      {L"\" \" a b", {L"a", L"b", L"", L"", ""}},
      // Quotes: doubled inside a segment, unterminated at the end.
      {L"\"say \"\"hi\"\"\" x", {L"say \"hi\"", L"x", L"", L"", ""}},
      {L"a \"b c", {L"a", L"b c", L"", L"", ""}},
      {L"a b \"c d", {L"a", L"b", L"", L"\"c d\" ", ""}},
      // Non-ASCII and control characters are ordinary text.
      {L"Caf\u00e9.txt \u4e2d.pmp \x01", {L"Caf\u00e9.txt", L"\u4e2d.pmp", L"", L"\x01 ", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.tail));
    RunSettings s;
    std::wstring line = L"\"C:\\Program Files\\Spindrel.exe\" " + c.tail;
    ReadArguments(line.c_str(), s);
    EXPECT_EQ(Text(s.fileSpecification), c.expected.specification);
    EXPECT_EQ(Text(s.project), c.expected.project);
    EXPECT_EQ(Text(s.moveFolder), c.expected.move);
    EXPECT_EQ(Text(s.passThrough), c.expected.pass);
    EXPECT_EQ(Flags(s), c.expected.flags);
  }
}

TEST(ReadArguments, ProgramNameAloneOrNullShowsUsage) {
  for (const wchar_t* line : {L"Spindrel.exe", L"\"C:\\a b\\Spindrel.exe\"  ", L"", static_cast<const wchar_t*>(nullptr)}) {
    RunSettings s;
    ReadArguments(line, s);
    EXPECT_TRUE(s.help);
    EXPECT_TRUE(s.fileSpecification.IsEmpty());
    EXPECT_TRUE(s.passThrough.IsEmpty());
  }
}

TEST(ReadArguments, LongCommandLine) {
  // 16,000 pass-through arguments and a 30,000-character quoted value.
  std::wstring many = L"p a b";
  for (int i = 0; i < 16000; ++i) many += L" x";
  RunSettings s;
  ReadArguments(many.c_str(), s);
  EXPECT_EQ(s.passThrough.CountW(), 32000);
  std::wstring huge = L"p \"" + std::wstring(30000, L'q');
  RunSettings t;
  ReadArguments(huge.c_str(), t);
  EXPECT_EQ(Text(t.fileSpecification), std::wstring(30000, L'q'));
  EXPECT_TRUE(t.project.IsEmpty());
}

// ---------------------------------------------------------------------------
// The program: banner, usage, errors and exit codes (redirected output).

const std::string kBanner =
    "Spindrel 1.2 - Korvane Mailer File Processing Utility\r\n"
    "Copyright (c) 2009-2024 Korvane Software. All rights reserved.\r\n"
    "\r\n";

const std::string kUsage =
    "Usage:\r\n"
    "Spindrel filespec project [/attach] [/html] [/move\"dir\"] [/nologo] [/quiet] [/subject] [/text]\r\n"
    "\r\n"
    "filespec The specification of files, each of which will launch a Pelmo project.\r\n"
    "project  The Korvane Mailer project to launch.\r\n"
    "/attach  The source file is attached to the email.\r\n"
    "/html    The source file is used for the HTML body.\r\n"
    "/move    Move the source files to the specified target directory.\r\n"
    "/nologo  Suppress logo banner.\r\n"
    "/quiet   Quiet mode - no banner or operation status.\r\n"
    "/subject The source filename should be put in the subject.\r\n"
    "/text    The source file is used for the Text Body.\r\n"
    "\r\n"
    "Any other arguments are passed directly to Korvane Mailer.\r\n";

const std::string kSpecMissing = "\r\nThe file specification is missing.\r\n";
const std::string kProjectMissing = "\r\nThe project file is missing.\r\n";

ChildResult RunSpindrelChild(const std::wstring& tail, bool raw = false) {
  ChildResult r = RunChild(BinPath(L"Spindrel.exe"), tail, ChildOptions(), raw);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.err, "");   // nothing ever goes to the standard error
  return r;
}

TEST(SpindrelEntry, BannerUsageAndMissingArguments) {
  struct Case {
    std::wstring tail;
    std::string out;
    DWORD exitCode;
  };
  const Case cases[] = {
      {L"", kBanner + kUsage, 0},
      {L"  \t ", kBanner + kUsage, 0},
      {L"/?", kBanner + kUsage, 0},
      // Help wins over missing arguments and anything else.
      {L"-? /move\"Z:\\nowhere\" a", kBanner + kUsage, 0},
      {L"/nologo /?", kUsage, 0},
      {L"-QUIET -?", kUsage, 0},
      {L"\"/?\" -NoLogo", kUsage, 0},
      // Missing arguments: the file specification is reported first.
      {L"/nologo", kSpecMissing, kFatalExit},
      {L"/attach", kBanner + kSpecMissing, kFatalExit},
      {L"-quiet \"\" \"\"", kSpecMissing, kFatalExit},
      {L"/move\"Z:\\x\" -text", kBanner + kSpecMissing, kFatalExit},
      {L"*.txt", kBanner + kProjectMissing, kFatalExit},
      // The project is checked before the move folder.
      {L"/nologo *.txt /move\"Z:\\nowhere\"", kProjectMissing, kFatalExit},
      {L"/nologo *.txt \"  \"", kProjectMissing, kFatalExit},
      {L"/quiet \"unterminated *.txt job.pmp", kProjectMissing, kFatalExit},
      // Non-ASCII and control characters are ordinary text.
      {L"/nologo Caf\u00e9\u4e2d\x01\x7f", kProjectMissing, kFatalExit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.tail));
    ChildResult r = RunSpindrelChild(c.tail);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exitCode, c.exitCode);
  }
}

TEST(SpindrelEntry, LongestCommandLine) {
  // 32,766 characters plus the terminator is the most CreateProcessW takes.
  std::wstring head = L"\"" + BinPath(L"Spindrel.exe") + L"\" /nologo /? ";
  std::wstring line = head;
  while (line.size() + 2 <= 32766) line += L"x ";
  line.resize(32766, L'y');
  ChildResult r = RunSpindrelChild(line, true);
  EXPECT_EQ(r.out, kUsage);
  EXPECT_EQ(r.exitCode, 0u);

  // One unterminated quote over the whole line: one huge file specification.
  line = L"\"" + BinPath(L"Spindrel.exe") + L"\" -quiet \"";
  line.resize(32766, L'z');
  r = RunSpindrelChild(line, true);
  EXPECT_EQ(r.out, kProjectMissing);
  EXPECT_EQ(r.exitCode, kFatalExit);
}

}  // namespace
