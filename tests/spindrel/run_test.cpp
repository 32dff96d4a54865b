// Spindrel's run over the files, end to end: Spindrel runs as a child with
// its output redirected, the stand-in mailer logs the command lines it gets,
// and the files on disk show what was moved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sg_core.h"
#include "sg_layout.h"
#include "sg_test_support.h"
#include "spindrel/command.h"

namespace {

// The path carries no hive. The code below opens it under HKEY_LOCAL_MACHINE for writing, which
// normally takes an elevated test process.
const wchar_t kMailerKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane Mailer";

// The shape of a message that ends a run: an empty line before it and one line end after it. After
// a notice block, which closes with its own empty line, the two stand together, so joining notice
// + Fatal(...) gives two empty lines in a row.
std::string Fatal(const std::string& message) { return "\r\n" + message + "\r\n"; }

// A file that cannot be read comes back as an empty string, so a comparison with expected content
// fails in the test instead of needing a check of its own. Where a missing file and an empty one
// must be told apart, use PathExists as well.
std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  return ReadFileBytes(path, &bytes) ? bytes : std::string();
}

// The installer's registry value, written for one test and removed after it.
class MailerKey {
 public:
  // Deleting on entry too gives the test a machine without the key even if an earlier process
  // ended before its destructor ran. The result is ignored because a key that is not there is the
  // usual case.
  MailerKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMailerKey); }
  ~MailerKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMailerKey); }
  // Returns void because gtest's ASSERT macros leave the function with a plain return. A failure
  // ends this helper and marks the test as failed, but the caller still goes on.
  void CreateOnly() {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMailerKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
  }
  void SetLocation(const std::wstring& folder) {
    HKEY key = nullptr;
    // RegCreateKeyExW opens the key if it exists already, so a test may call this repeatedly and
    // the last folder written wins.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMailerKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // The size is in bytes and includes the terminating null, as REG_SZ asks: a folder of 4
    // characters is written as (4 + 1) * 2 = 10 bytes.
    RegSetValueExW(key, L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * 2));
    RegCloseKey(key);
  }
};

using Layout = SpindrelLayout;

// The SRC and CMD lines of one file.
std::string Lines(const std::wstring& path, const std::wstring& command) {
  // In this file, text expected on Spindrel's output is converted with Ansi and text expected in
  // the mailer's log with Narrow. Keep the two apart when adding checks, even where a command
  // appears in both.
  return "SRC: " + Ansi(path) + "\r\nCMD: " + Ansi(command) + "\r\n";
}

}  // namespace

// The specification is resolved first and its notice printed, then the mailer is looked for
// although there is nothing to send. The MailerKey object removes any recorded location that could
// satisfy that search. With the mailer in place the same notice ends in exit code 0, since a
// pattern without matches is no failure, unlike a named file that is missing.
TEST(RunMailerSearch, NoMatchingFileStillNeedsTheMailer) {
  MailerKey key;
  Layout alone(false);
  const std::string notice = "The file specification \"" + Ansi(alone.in) +
                             "\\*.none\" does not match any files.\r\n\r\n";
  ChildResult r = alone.Run(L"*.none proj /nologo");
  EXPECT_EQ(notice + Fatal("The file \"" + Ansi(alone.app) + "\\pelmo.exe\" does not exist."),
            r.out);
  // This is -1 seen as the unsigned DWORD that a process exit code is.
  EXPECT_EQ(0xFFFFFFFFu, r.exitCode);

  Layout beside(true);
  r = beside.Run(L"*.none proj /nologo");
  EXPECT_EQ("The file specification \"" + Ansi(beside.in) +
                "\\*.none\" does not match any files.\r\n\r\n",
            r.out);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_FALSE(PathExists(beside.log));
}

// The registry points to a second, working mailer, so reading it by mistake would not fail but
// would show the other path in both the CMD line and the log.
TEST(RunMailerSearch, RegistryIsNotReadWhenTheMailerIsBeside) {
  MailerKey key;
  Layout layout(true);
  std::wstring elsewhere = layout.root / L"installed";
  Layout::PlaceMailer(elsewhere);
  key.SetLocation(elsewhere);
  ASSERT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
  ChildResult r = layout.Run(L"a.txt proj /nologo");
  // The two spaces come from joining the parts: one follows the quoted project, then the
  // pass-through text, empty here, then one more before the flags. With "/x " passed through, the
  // same rule gives "p" /x  /subject and so on.
  std::wstring command = layout.Mailer() + L" \"proj\"  ";
  EXPECT_EQ(Lines(layout.in + L"\\a.txt", command), r.out);
  EXPECT_EQ(Narrow(command) + "\r\n", layout.Log());
  EXPECT_EQ(0u, r.exitCode);
}

TEST(RunMailerSearch, FallsBackToTheInstallLocation) {
  MailerKey key;
  Layout layout(false);
  // The space in the folder name matters: it is what makes Spindrel show the short form of the
  // path.
  std::wstring installed = layout.root / L"Korvane Mailer";
  Layout::PlaceMailer(installed);
  ASSERT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));

  // With and without a trailing backslash on the recorded folder.
  for (const std::wstring& location : {installed, installed + L"\\"}) {
    SCOPED_TRACE(Narrow(location));
    key.SetLocation(location);
    DeleteFileW(layout.log.c_str());
    ChildResult r = layout.Run(L"a.txt proj /nologo");
    std::wstring mailer = ShortForm(installed + L"\\pelmo.exe");
    // Short names are normally there; where they are not, the path with its
    // space is quoted.
    std::wstring shown = wcschr(mailer.c_str(), L' ') ? L"\"" + mailer + L"\"" : mailer;
    std::wstring command = shown + L" \"proj\"  ";
    EXPECT_EQ(Lines(layout.in + L"\\a.txt", command), r.out);
    EXPECT_EQ(Narrow(command) + "\r\n", layout.Log());
    EXPECT_EQ(0u, r.exitCode);
  }
}

// Each block has its own MailerKey, whose destructor clears the registry before the next block
// sets up its state. The single log check at the end covers all four runs.
TEST(RunMailerSearch, MissingOrEmptyValueNamesThePathBesideSpindrel) {
  Layout layout(false);
  ASSERT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
  const std::string beside = Fatal("The file \"" + Ansi(layout.app) + "\\pelmo.exe\" does not exist.");
  {
    MailerKey key;   // no key at all
    ChildResult r = layout.Run(L"a.txt proj /nologo");
    EXPECT_EQ(beside, r.out);
    EXPECT_EQ(0xFFFFFFFFu, r.exitCode);
  }
  {
    MailerKey key;
    key.CreateOnly();   // key without the value
    ChildResult r = layout.Run(L"a.txt proj /nologo");
    EXPECT_EQ(beside, r.out);
    EXPECT_EQ(0xFFFFFFFFu, r.exitCode);
  }
  {
    MailerKey key;
    key.SetLocation(L"");
    ChildResult r = layout.Run(L"a.txt proj /nologo");
    EXPECT_EQ(beside, r.out);
    EXPECT_EQ(0xFFFFFFFFu, r.exitCode);
  }
  {
    MailerKey key;
    std::wstring empty = layout.root / L"empty";
    MakeFolder(empty);
    key.SetLocation(empty);   // a folder without the mailer is named itself
    ChildResult r = layout.Run(L"a.txt proj /nologo");
    EXPECT_EQ(Fatal("The file \"" + Ansi(empty) + "\\pelmo.exe\" does not exist."), r.out);
    EXPECT_EQ(0xFFFFFFFFu, r.exitCode);
  }
  EXPECT_FALSE(PathExists(layout.log));
}

// The flags are given as subject, HTML, text, attach and come out as attach, text, html, subject,
// in lower case, whichever of / and - introduced them. The subject gets the bare file name, the
// others the full path. Unknown arguments keep their order and their inner double space, while a
// known flag standing among them is taken out.
TEST(RunCommand, FlagsInFixedOrderAndPassThrough) {
  Layout layout(true);
  std::wstring file = layout.in + L"\\report 1.txt";
  ASSERT_TRUE(WriteFileBytes(file, "r"));
  std::wstring m = layout.Mailer();

  struct Case {
    std::wstring tail;
    std::wstring command;
  } cases[] = {
      {L"\"report 1.txt\" proj /subject /HTML -text /Attach /nologo",
       m + L" \"proj\"  /attach\"" + file + L"\" /text\"" + file + L"\" /html\"" + file +
           L"\" /subject\"report 1.txt\" "},
      {L"\"report 1.txt\" \"my proj\" /nologo", m + L" \"my proj\"  "},
      {L"\"report 1.txt\" proj /unknown \"x  y\" third -subject /nologo",
       m + L" \"proj\" /unknown \"x  y\" third  /subject\"report 1.txt\" "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.tail));
    DeleteFileW(layout.log.c_str());
    ChildResult r = layout.Run(c.tail);
    EXPECT_EQ(Lines(file, c.command), r.out);
    EXPECT_EQ(Narrow(c.command) + "\r\n", layout.Log());
    EXPECT_EQ(0u, r.exitCode);
  }
}

// Calls ComposeCommand directly, so the result does not depend on where the test folder lies or
// whether the system makes short names.
TEST(RunCommand, MailerPathWithASpaceIsQuoted) {
  RunSettings settings;
  settings.project = String(L"p");
  settings.passThrough = String(L"/x ");
  settings.subject = true;
  String command;
  ComposeCommand(command, String(L"C:\\Program Files\\Korvane\\pelmo.exe"), settings,
                 String(L"C:\\in\\a b.txt"));
  EXPECT_EQ(std::wstring(L"\"C:\\Program Files\\Korvane\\pelmo.exe\" \"p\" /x  /subject\"a b.txt\" "),
            std::wstring(command.TextW()));
  // The string still holds the first command here, and the expected text shows that a call
  // replaces the content instead of adding to it.
  ComposeCommand(command, String(L"C:\\PROGRA~1\\pelmo.exe"), settings, String(L"C:\\in\\c.txt"));
  EXPECT_EQ(std::wstring(L"C:\\PROGRA~1\\pelmo.exe \"p\" /x  /subject\"c.txt\" "),
            std::wstring(command.TextW()));
}

// The names hold characters that a command interpreter would expand, split or drop, and letters
// outside ASCII. PATH is given a known value for the child, so an expanded %PATH% would change the
// name and break the comparison.
TEST(RunCommand, NamesReachTheMailerExactly) {
  Layout layout(true);
  const std::wstring names[] = {
      L"100%PATH%.txt", L"a&b^c!.txt", L"(x) y & z.txt", L"\u0436\u4e2d \u00e9.txt",
      L"%%~dp0 %1.txt",
  };
  std::wstring specification;
  for (const std::wstring& name : names) {
    ASSERT_TRUE(WriteFileBytes(layout.in + L"\\" + name, "n"));
  }
  // Each name is picked by a pattern, so that no environment reference in the
  // specification itself is expanded.
  std::wstring tail =
      L"\"100?PATH?.txt;a?b?c!.txt;(x) y ? z.txt;\u0436\u4e2d \u00e9.txt;??~dp0 ?1.txt\" proj "
      L"/attach /subject /nologo";
  ChildResult r = layout.Run(tail, {L"PATH=Z:\\nowhere"});
  std::string out, logged;
  // The expected text is built in the order of the names, which is also the order of the patterns.
  // A new name needs a pattern at the same position that matches no other file.
  for (const std::wstring& name : names) {
    std::wstring path = layout.in + L"\\" + name;
    std::wstring command = layout.Mailer() + L" \"proj\"  /attach\"" + path + L"\" /subject\"" +
                           name + L"\" ";
    out += Lines(path, command);
    logged += Narrow(command) + "\r\n";
  }
  EXPECT_EQ(out, r.out);
  EXPECT_EQ(logged, layout.Log());
  EXPECT_EQ(0u, r.exitCode);
}

// Quiet drops the SRC and CMD lines, yet the mailer still runs for a.txt, as the log shows.
TEST(RunOutput, QuietKeepsNoticesAndRunsTheMailer) {
  Layout layout(true);
  ASSERT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
  ChildResult r = layout.Run(L"a.txt;b.txt proj /quiet");
  EXPECT_EQ("The file \"" + Ansi(layout.in) + "\\b.txt\" does not exist.\r\n\r\n", r.out);
  EXPECT_EQ(Narrow(layout.Mailer()) + " \"proj\"  \r\n", layout.Log());
  EXPECT_EQ(1u, r.exitCode);   // a named file that is not there
}

TEST(RunOutput, NoticesOfEachKindAsPrinted) {
  Layout layout(true);
  ASSERT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
  // The notice about a repeated file prints the path in lower case, unlike the others, which keep
  // the folder's own spelling. A.TXT counts as a repeat of a.txt, so the file is sent once.
  std::wstring lowerIn = layout.in;
  CharLowerBuffW(&lowerIn[0], static_cast<DWORD>(lowerIn.size()));

  ChildResult r = layout.Run(L"a.txt;A.TXT;missing.txt;*.none;sub\\ proj /nologo");
  std::wstring command = layout.Mailer() + L" \"proj\"  ";
  EXPECT_EQ("The file \"" + Ansi(lowerIn) + "\\a.txt\" occurs more than once.\r\n"
            "The file \"" + Ansi(layout.in) + "\\missing.txt\" does not exist.\r\n"
            "The file specification \"" + Ansi(layout.in) + "\\*.none\" does not match any files.\r\n"
            "The folder \"" + Ansi(layout.in) + "\\sub\\\" does not exist.\r\n"
            "\r\n" + Lines(layout.in + L"\\a.txt", command),
            r.out);
  EXPECT_EQ(1u, r.exitCode);   // missing.txt and sub\ name nothing that is there

  // A wildcard in the folder part is refused as syntax, so no search takes place and no SRC line
  // follows.
  r = layout.Run(L"\"" + layout.in + L"\\*\\x.txt\" proj /nologo");
  EXPECT_EQ("The specification \"" + Ansi(layout.in) + "\\*\\x.txt\" is illegal syntax.\r\n\r\n",
            r.out);
  EXPECT_EQ(1u, r.exitCode);   // the line names nothing
}

// Three files cover three outcomes: a.txt replaces a read-only target, b.txt meets a folder of its
// own name, and c.txt shows that the run continues. All three get their SRC and CMD lines because
// the move comes after the mailer.
TEST(RunMove, ReplacesReadOnlyTargetAndGoesOnAfterFailures) {
  Layout layout(true);
  ASSERT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "new a"));
  ASSERT_TRUE(WriteFileBytes(layout.in + L"\\b.txt", "new b"));
  ASSERT_TRUE(WriteFileBytes(layout.in + L"\\c.txt", "new c"));
  ASSERT_TRUE(WriteFileBytes(layout.out + L"\\a.txt", "old a"));
  ASSERT_TRUE(SetFileAttributesW((layout.out + L"\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(MakeFolder(layout.out + L"\\b.txt"));   // the name is taken by a folder

  ChildResult r = layout.Run(L"a.txt;b.txt;c.txt proj /nologo /move\"" + layout.out + L"\"");
  std::wstring command = layout.Mailer() + L" \"proj\"  ";
  EXPECT_EQ(1u, r.exitCode);   // b.txt was not moved
  // The folder in b.txt's way cannot be deleted: the system's access-denied
  // text, an empty line, and the run goes on.
  EXPECT_EQ(Lines(layout.in + L"\\a.txt", command) + Lines(layout.in + L"\\b.txt", command) +
                "MOVE FAILED: " + SystemText(ERROR_ACCESS_DENIED) + "\r\n\r\n" +
                Lines(layout.in + L"\\c.txt", command),
            r.out);

  EXPECT_EQ("new a", ReadAll(layout.out + L"\\a.txt"));
  EXPECT_FALSE(PathExists(layout.in + L"\\a.txt"));
  EXPECT_EQ("new b", ReadAll(layout.in + L"\\b.txt"));   // not lost
  EXPECT_EQ("new c", ReadAll(layout.out + L"\\c.txt"));
  EXPECT_FALSE(PathExists(layout.in + L"\\c.txt"));
}

TEST(RunMove, MissingFolderStopsBeforeAnythingRuns) {
  Layout layout(true);
  ASSERT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
  std::wstring nowhere = layout.root / L"nowhere";
  for (const std::wstring& specification : {std::wstring(L"a.txt"), std::wstring(L"*.none")}) {
    SCOPED_TRACE(Narrow(specification));
    // The blanks inside the quotes are deliberate: the message is expected to name the folder
    // without them. For *.none no notice about missing matches comes first, so the folder check
    // precedes that output as well.
    ChildResult r = layout.Run(specification + L" proj /nologo /move\"  " + nowhere + L" \"");
    EXPECT_EQ(Fatal("The folder \"" + Ansi(nowhere) + "\" does not exist."), r.out);
    EXPECT_EQ(0xFFFFFFFFu, r.exitCode);
  }
  EXPECT_FALSE(PathExists(layout.log));
  EXPECT_TRUE(PathExists(layout.in + L"\\a.txt"));

  // The folder is checked before the mailer is looked for.
  MailerKey key;
  Layout alone(false);
  ChildResult r = alone.Run(L"*.none proj /quiet /move" + nowhere);
  EXPECT_EQ(Fatal("The folder \"" + Ansi(nowhere) + "\" does not exist."), r.out);
  EXPECT_EQ(0xFFFFFFFFu, r.exitCode);
}

TEST(RunMove, FileRemovedByTheMailerIsReportedEvenWhenQuiet) {
  Layout layout(true);
  std::wstring file = layout.in + L"\\gone.txt";
  ASSERT_TRUE(WriteFileBytes(file, "g"));
  // Without SRC lines the failure line names the file itself.
  ChildResult r = layout.Run(L"gone.txt proj /quiet /move" + layout.out, {L"PELMO_REMOVE=" + file});
  EXPECT_EQ("MOVE FAILED: \"" + Ansi(file) + "\": " + SystemText(ERROR_FILE_NOT_FOUND) + "\r\n\r\n",
            r.out);
  EXPECT_EQ(1u, r.exitCode);
  EXPECT_FALSE(PathExists(layout.out + L"\\gone.txt"));
  // The logged start shows that the file was still found and handed over, so the failure belongs
  // to the move.
  EXPECT_EQ(Narrow(layout.Mailer()) + " \"proj\"  \r\n", layout.Log());
}

// A move folder that is the folder of a part, in any spelling, is refused
// before any mailer start: its files would never leave it and every run
// would send them again. One inside a walked tree is no part's folder.
TEST(RunMove, FolderOfAPartIsRefused) {
  Layout layout(true);
  std::wstring file = layout.in + L"\\keep.txt";
  ASSERT_TRUE(WriteFileBytes(file, "keep"));
  ASSERT_TRUE(WriteFileBytes(layout.root / L"other.txt", "other"));
  std::wstring upper = layout.in;
  CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
  // This spelling differs in two ways at once, by short names in the root and by a trailing
  // backslash.
  const std::wstring shortIn = ShortForm(layout.root.path()) + L"\\in\\";
  // The message repeats the folder as it was typed but the part as a full path, hence separate
  // fields for the two.
  struct Case {
    std::wstring specification, folder, part;
  } cases[] = {
      {L"keep.txt", layout.in, file},
      {L"*.txt", upper, layout.in + L"\\*.txt"},
      // The first part is elsewhere; the refusal names the one in the folder.
      {L"\"" + layout.root.path() + L"\\other.txt;" + layout.in + L"\\*.txt\"", shortIn,
       layout.in + L"\\*.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.specification + L" /move " + c.folder));
    // For the short spelling the argument ends in a backslash followed by the closing quote. The
    // expected message keeps that backslash, so it must not be taken as escaping the quote.
    ChildResult r = layout.Run(c.specification + L" proj /nologo /move\"" + c.folder + L"\"");
    EXPECT_EQ(Fatal("The move folder \"" + Ansi(c.folder) + "\" is the folder of \"" +
                    Ansi(c.part) + "\"."),
              r.out);
    EXPECT_EQ(0xFFFFFFFFu, r.exitCode);
  }
  EXPECT_EQ("", layout.Log());
  EXPECT_EQ("keep", ReadAll(file));
}

// A link in the inbox is handed over only when the user named it: a file
// link typed as a name (also when a pattern met it first), or a file in a
// part's own folder that is a link. A link that a pattern matches is named
// and counts.
TEST(RunLinks, WhatTheUserTypedIsUsedAsTyped) {
  struct Case {
    const char* what;
    const wchar_t* specification;
    bool linkNamedTwice;   // the notice of a file matched twice comes first
    bool linkHanded;
    bool linkRefused;      // NOT SENT, exit code 1
    const wchar_t* alsoHanded;   // another file handed over, relative to the inbox
  } cases[] = {
      {"the link named", L"link.txt", false, true, false, nullptr},
      {"the link matched by a pattern", L"*.txt", false, false, true, L"a.txt"},
      {"the link matched, then named", L"\"*.txt;link.txt\"", true, true, false, L"a.txt"},
      {"a part whose folder is a link", L"dir\\*.txt", false, false, false, L"dir\\r.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout layout;
    const std::wstring outside = layout.root / L"outside";
    ASSERT_TRUE(MakeFolder(outside));
    ASSERT_TRUE(WriteFileBytes(outside + L"\\r.txt", "r"));
    ASSERT_TRUE(WriteFileBytes(layout.in + L"\\a.txt", "a"));
    const std::wstring link = layout.in + L"\\link.txt";
    UnixLink file(UnixPathOf(outside + L"\\r.txt"), link);
    if (!file.Made()) GTEST_SKIP() << "no symbolic links here";
    UnixLink folder(UnixPathOf(outside), layout.in + L"\\dir");
    ASSERT_TRUE(folder.Made());

    ChildResult r = layout.Run(std::wstring(c.specification) + L" proj /attach /nologo /quiet");
    std::wstring lower = link;
    CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
    std::string expected;
    if (c.linkNamedTwice) expected += "The file \"" + Ansi(lower) + "\" occurs more than once.\r\n\r\n";
    if (c.linkRefused)
      expected += "NOT SENT: \"" + Ansi(link) +
                  "\": The path is a link to a file elsewhere; links met while searching are "
                  "never handed over.\r\n\r\n";
    EXPECT_EQ(expected, r.out);
    EXPECT_EQ(c.linkRefused ? 1u : 0u, r.exitCode);
    const std::string log = layout.Log();
    EXPECT_EQ(c.linkHanded, log.find(Narrow(link)) != std::string::npos) << log;
    if (c.alsoHanded) {
      EXPECT_NE(std::string::npos, log.find(Narrow(layout.in + L"\\" + c.alsoHanded))) << log;
    }
  }
}
