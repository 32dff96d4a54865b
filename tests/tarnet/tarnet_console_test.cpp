// TARNET.EXE's redirected output on a console set to UTF-8 (code page 65001,
// as "chcp 65001" sets it): the names it echoes, the object's texts and the
// system's messages arrive as UTF-8; on the console's usual code page the
// bytes are the ANSI ones of old. Runs on a pseudo-terminal, whose console
// TARNET shares while its output goes to a pipe.
#include <gtest/gtest.h>

#include <string>

#include "sg_test_support.h"
#include "tarnet_support.h"

namespace {

using tarnet_test::Register;
using tarnet_test::RunTarnet;
using tarnet_test::Unregister;

// The console's output code page set while the object lives.
class OutputCodePage {
 public:
  explicit OutputCodePage(UINT codePage) : saved_(GetConsoleOutputCP()) {
    set_ = SetConsoleOutputCP(codePage) && GetConsoleOutputCP() == codePage;
  }
  ~OutputCodePage() { SetConsoleOutputCP(saved_); }
  OutputCodePage(const OutputCodePage&) = delete;
  OutputCodePage& operator=(const OutputCodePage&) = delete;
  bool Set() const { return set_; }

 private:
  UINT saved_;
  bool set_ = false;
};

class TarnetOutput : public ::testing::TestWithParam<UINT> {
 protected:
  void SetUp() override {
    Unregister();
    ASSERT_EQ(GetConsoleOutputCP() != 0, true) << "no console";
  }
  void TearDown() override { Unregister(); }

  // What wide text arrives as under the code page of the case.
  std::string Out(const std::wstring& text) const {
    return GetParam() == 65001 ? Narrow(text) : Ansi(text);
  }

  TempDir dir_;
};

TEST_P(TarnetOutput, NamesOnTheCommandLine) {
  OutputCodePage page(GetParam());
  ASSERT_TRUE(page.Set());
  struct Case {
    std::wstring arguments;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"first.txt \"\u30c7\u30fc\u30bf \U0001F600.txt\"",
       L"Unexpected command line parameter: \u30c7\u30fc\u30bf \U0001F600.txt\r\r\n"},
      {L"-caf\u00e9", L"Invalid command line switch: caf\u00e9\r\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.arguments));
    ChildResult r = RunTarnet(c.arguments);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out, Out(c.expected));
    EXPECT_EQ(r.exitCode, 1u);
  }
}

TEST_P(TarnetOutput, TheObjectsTextsAndTheSystemsMessages) {
  OutputCodePage page(GetParam());
  ASSERT_TRUE(page.Set());
  // The job's path is handed to the object as ANSI text: its folder is
  // one that the ANSI code page can name.
  std::wstring folder = dir_ / L"Jobs";
  ASSERT_TRUE(MakeFolder(folder));
  std::wstring project = folder + L"\\job.txt";
  // The object's texts are ANSI text (here code page 1252).
  ASSERT_TRUE(WriteFileBytes(project, "summary=Envoy\xE9 \xE0 Ren\xE9\nerror=Caf\xE9 ferm\xE9\n"));
  ASSERT_TRUE(Register(BinPath(L"mailer_com.dll")));
  ChildResult r = RunTarnet(L"/nologo \"" + project + L"\"");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.out, Out(L"Caf\u00e9 ferm\u00e9\r\nEnvoy\u00e9 \u00e0 Ren\u00e9\r\n"));
  EXPECT_EQ(r.exitCode, 0u);

  // The object's error description, a wide text of its own.
  ASSERT_TRUE(WriteFileBytes(project, "fail=RunJob:0x80004005\nfaildesc=Verrouill\xE9.\n"));
  r = RunTarnet(L"/nologo \"" + project + L"\"");
  EXPECT_EQ(r.out, Out(L"COM error 0x80004005 from RunJob.\r\r\nVerrouill\u00e9.\r\r\n"));
  EXPECT_EQ(r.exitCode, 0x80004005u);

  // A server that is no program: the system's message names its file.
  std::wstring server = folder + L"\\\u0441\u0435\u0440\u0432\u0435\u0440.dll";
  ASSERT_TRUE(WriteFileBytes(server, "text"));
  ASSERT_TRUE(Register(server));
  r = RunTarnet(L"/nologo \"" + project + L"\"");
  EXPECT_NE(r.out.find(Out(L"\"" + server + L"\"")), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('%'), std::string::npos) << r.out;
  EXPECT_EQ(r.exitCode, 2u);
}

// A job whose path the ANSI code page (1252) cannot hold: the object takes
// narrow text, so the path reaches it in its short form, which names the
// same file; the console's code page changes only how the output is
// written. Where the path has no short form (a file that does not exist),
// tarnet refuses it before the object is created, naming the path.
TEST_P(TarnetOutput, AJobPathOutsideTheAnsiCodePage) {
  OutputCodePage page(GetParam());
  ASSERT_TRUE(page.Set());
  std::wstring log = dir_ / L"calls.log";
  std::wstring folder = dir_ / L"\u041e\u0442\u0447\u0451\u0442\u044b";   // Cyrillic
  ASSERT_TRUE(MakeFolder(folder));
  auto job = [&](const std::wstring& path, const std::string& summary) {
    return WriteFileBytes(path, "summary=" + summary + "\nlog=" + Narrow(log) + "\n");
  };
  // "\u0142" is a Polish l: the ANSI conversion of old made it a plain "l"
  // and so named the other file of the pair.
  std::wstring polish = dir_ / L"Raport \u0142.txt";
  ASSERT_TRUE(job(polish, "Polish"));
  ASSERT_TRUE(job(dir_ / L"Raport l.txt", "Decoy"));
  std::wstring cyrillic = folder + L"\\\u041e\u0442\u0447\u0451\u0442 1.txt";
  ASSERT_TRUE(job(cyrillic, "Cyrillic"));
  ASSERT_TRUE(Register(BinPath(L"mailer_com.dll")));

  struct Case {
    std::wstring path;
    std::string summary;
  };
  const Case cases[] = {{polish, "Polish"}, {cyrillic, "Cyrillic"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    std::wstring shortPath = ShortForm(c.path);
    ASSERT_NE(shortPath, c.path);   // the volume gives the file a short name
    DeleteFileW(log.c_str());
    ChildResult r = RunTarnet(L"/nologo \"" + c.path + L"\"");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out, c.summary + "\r\n");
    EXPECT_EQ(r.exitCode, 0u);
    std::string calls;
    ASSERT_TRUE(ReadFileBytes(log, &calls));
    EXPECT_EQ(calls.substr(0, calls.find("\r\n")), "LoadJob " + Narrow(shortPath));
  }

  // A relative path, from TARNET's current folder.
  {
    DeleteFileW(log.c_str());
    ChildOptions options;
    options.currentFolder = folder;
    ChildResult r = RunChild(BinPath(L"TARNET.EXE"),
                             L"/nologo \"\u041e\u0442\u0447\u0451\u0442 1.txt\"", options);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out, "Cyrillic\r\n");
    EXPECT_EQ(r.exitCode, 0u);
    std::string calls;
    ASSERT_TRUE(ReadFileBytes(log, &calls));
    std::wstring shortPath = ShortForm(cyrillic);
    EXPECT_EQ(calls.substr(0, calls.find("\r\n")),
              "LoadJob " + Narrow(shortPath.substr(shortPath.rfind(L'\\') + 1)));
  }

  // No short form: refused with the command line, before the banner and
  // whatever the switches, without creating the object (which would refuse
  // the job with its "*** Pseudo-Project Error ***").
  std::wstring missing = folder + L"\\\u041d\u0435\u0442.txt";
  const std::string refusal =
      Out(L"The path \"" + missing +
          L"\" holds characters outside the ANSI code page, and it has no short form without "
          L"them.\r\n") +
      SystemText(ERROR_FILE_NOT_FOUND) + "\r\n";
  for (const wchar_t* switches : {L"", L"/q "}) {
    SCOPED_TRACE(Narrow(switches));
    ChildResult r = RunTarnet(switches + (L"\"" + missing + L"\""));
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out, refusal);
    EXPECT_EQ(r.exitCode, 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, TarnetOutput, ::testing::Values(65001u, 437u),
                         [](const ::testing::TestParamInfo<UINT>& info) {
                           return "cp" + std::to_string(info.param);
                         });

}  // namespace
