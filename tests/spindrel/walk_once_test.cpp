// Spindrel end to end over trees with folder links and a move folder inside
// the walked tree: every file reaches the stand-in mailer exactly once, and
// no link is followed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sg_test_support.h"
#include "sg_win.h"

namespace {

using Lines = std::vector<std::string>;

std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  return ReadFileBytes(path, &bytes) ? bytes : std::string();
}

// The file name each mailer start was given with /attach, sorted.
Lines AttachedNames(const std::string& log) {
  Lines names;
  size_t at = 0;
  while ((at = log.find("/attach\"", at)) != std::string::npos) {
    at += 8;
    size_t end = log.find('"', at);
    std::string path = log.substr(at, end - at);
    names.push_back(path.substr(path.rfind('\\') + 1));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Spindrel with the stand-in mailer beside it, and a tree to walk.
class WalkOnce : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = root_ / L"app";
    tree_ = root_ / L"tree";
    log_ = root_ / L"pelmo.log";
    ASSERT_TRUE(MakeFolder(app_));
    ASSERT_TRUE(CopyFileW(BinPath(L"Spindrel.exe").c_str(), (app_ + L"\\Spindrel.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(BinPath(L"pelmo.exe").c_str(), (app_ + L"\\pelmo.exe").c_str(), FALSE));
    for (const wchar_t* f : {L"a", L"b", L"c"}) ASSERT_TRUE(MakeFolder(tree_ + L"\\" + f));
    for (const wchar_t* f : {L"a\\fa.txt", L"b\\fb.txt", L"c\\fc.txt"})
      ASSERT_TRUE(WriteFileBytes(tree_ + L"\\" + f, "x"));
  }

  ChildResult Run(const std::wstring& tail) {
    ChildOptions options;
    options.env.push_back(L"PELMO_LOG=" + log_);
    options.currentFolder = root_.path();
    return RunChild(app_ + L"\\Spindrel.exe", tail, options);
  }

  TempDir root_;
  std::wstring app_, tree_, log_;
};

}  // namespace

TEST_F(WalkOnce, FolderLinksAreNamedNeverFollowed) {
  // a\tob -> ../b (a sibling), b\toc -> ../c and c\tob -> ../b (each other).
  UnixLink sibling(L"../b", tree_ + L"\\a\\tob");
  if (!sibling.Made()) GTEST_SKIP() << "no symbolic links here";
  UnixLink there(L"../c", tree_ + L"\\b\\toc");
  UnixLink back(L"../b", tree_ + L"\\c\\tob");
  ASSERT_TRUE(there.Made() && back.Made());

  ChildResult r = Run(L"\"" + tree_ + L"\\*.txt /s\" proj /attach /nologo /quiet");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 1u);
  // Each link is named where the walk met it (in the order the system lists
  // the folders), and counts.
  const std::string why =
      "The folder is a link to a folder elsewhere; links met while searching are never followed.";
  std::string rest = r.out;
  for (const wchar_t* link : {L"a\\tob", L"b\\toc", L"c\\tob"}) {
    const std::string line =
        "NOT SEARCHED: \"" + Narrow(tree_ + L"\\" + link) + "\\*.txt\": " + why + "\r\n\r\n";
    const size_t at = rest.find(line);
    ASSERT_NE(std::string::npos, at) << r.out;
    rest.erase(at, line.size());
  }
  EXPECT_EQ(rest, "") << r.out;
  EXPECT_EQ(AttachedNames(ReadAll(log_)), (Lines{"fa.txt", "fb.txt", "fc.txt"}));
}

TEST_F(WalkOnce, MoveFolderInsideTheTreeIsNotWalked) {
  const std::wstring sent = tree_ + L"\\c\\Sent";
  ASSERT_TRUE(MakeFolder(sent));
  ASSERT_TRUE(WriteFileBytes(sent + L"\\old.txt", "sent before"));
  const std::wstring tail =
      L"\"" + tree_ + L"\\*.txt /s\" proj /attach /nologo /quiet /move\"" + sent + L"\"";
  ChildResult r = Run(tail);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(AttachedNames(ReadAll(log_)), (Lines{"fa.txt", "fb.txt", "fc.txt"}));
  for (const wchar_t* f : {L"fa.txt", L"fb.txt", L"fc.txt", L"old.txt"})
    EXPECT_TRUE(PathExists(sent + L"\\" + f)) << Narrow(f);

  // A second run finds nothing new: what was sent stays where it is.
  DeleteFileW(log_.c_str());
  r = Run(tail);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.out, "The file specification \"" + Narrow(tree_) +
                       "\\*.txt\" does not match any files.\r\n\r\n");
  EXPECT_EQ(ReadAll(log_), "");
}
