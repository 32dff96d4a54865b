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

INSTANTIATE_TEST_SUITE_P(CodePages, TarnetOutput, ::testing::Values(65001u, 437u),
                         [](const ::testing::TestParamInfo<UINT>& info) {
                           return "cp" + std::to_string(info.param);
                         });

}  // namespace
