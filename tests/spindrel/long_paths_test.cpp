// Spindrel with paths past the system's old limit of 260 characters, end to
// end: an inbox and move folders of more than 300 characters, on the
// temporary folder's volume and on another one, with subfolders. Under Wine
// such paths work without the extended form as well; these runs show that
// the extended form the program gives the system reaches the same files,
// that each file is handed over and moved once, and that the output keeps
// the paths as the user spelled them.
#include <gtest/gtest.h>

#include <string>

#include "sg_layout.h"
#include "sg_test_support.h"

namespace {

using Layout = SpindrelLayout;

std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  return ReadFileBytes(path, &bytes) ? bytes : std::string();
}

// A folder path below base that is longer than 300 characters.
std::wstring Deep(const std::wstring& base) {
  return base + L"\\" + std::wstring(100, L'd') + L"\\" + std::wstring(100, L'e') + L"\\" +
         std::wstring(100, L'f');
}

std::string Sent(const Layout& layout, const std::wstring& file) {
  return "SRC: " + Ansi(file) + "\r\nCMD: " +
         Ansi(layout.Plain() + L"/attach\"" + file + L"\" ") + "\r\n";
}

}  // namespace

TEST(RunLongPaths, InboxAndMoveFolderPastTheLimitOnBothVolumes) {
  OtherVolume other;
  ASSERT_FALSE(other.path().empty());
  Layout layout(true);
  const std::wstring inbox = Deep(layout.in);
  const std::wstring sub = inbox + L"\\sub";
  ASSERT_TRUE(MakeFolder(sub));
  ASSERT_GT(sub.size() + 7, 300u);
  struct Case {
    const char* name;
    std::wstring out;
  } cases[] = {
      {"same volume", Deep(layout.out)},
      {"other volume", Deep(other.path())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MakeFolder(c.out));
    ASSERT_TRUE(WriteFileBytes(inbox + L"\\a.txt", "first"));
    ASSERT_TRUE(WriteFileBytes(sub + L"\\b.txt", "second"));
    // One file under two names: handed over and moved once.
    ASSERT_TRUE(CreateHardLinkW((sub + L"\\twin.txt").c_str(), (inbox + L"\\a.txt").c_str(),
                                nullptr));
    DeleteFileW(layout.log.c_str());

    ChildResult r = layout.Run(L"\"" + inbox + L"\\*.txt /s\" proj /attach /nologo /move\"" +
                               c.out + L"\"");
    EXPECT_EQ(Sent(layout, inbox + L"\\a.txt") + Sent(layout, sub + L"\\b.txt") + "SRC: " +
                  Ansi(sub + L"\\twin.txt") + "\r\nSKIPPED: This file was handed over earlier " +
                  "in this run as \"" + Ansi(inbox + L"\\a.txt") + "\".\r\n\r\n",
              r.out);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(Narrow(layout.Plain() + L"/attach\"" + inbox + L"\\a.txt\" ") + "\r\n" +
                  Narrow(layout.Plain() + L"/attach\"" + sub + L"\\b.txt\" ") + "\r\n",
              layout.Log());
    EXPECT_EQ("first", ReadAll(c.out + L"\\a.txt"));
    EXPECT_EQ("second", ReadAll(c.out + L"\\b.txt"));
    EXPECT_FALSE(PathExists(inbox + L"\\a.txt"));
    EXPECT_FALSE(PathExists(sub + L"\\b.txt"));
    // The twin name stays with what it names: on one volume the moved
    // file itself, across volumes the original it was a name of.
    EXPECT_EQ("first", ReadAll(sub + L"\\twin.txt"));
    DeleteFileW((sub + L"\\twin.txt").c_str());
  }
}
