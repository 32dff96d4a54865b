// Environment expansion, the Windows and temporary folders, OS facts.
#include <gtest/gtest.h>

#include <string>

#include "sg_environment.h"
#include "sg_osfacts.h"
#include "sg_test_support.h"
#include "sg_win.h"

namespace {

std::wstring W(const String& s) { return std::wstring(s.TextW(), s.CountW()); }

std::string RunTempFolderChild(const std::vector<std::wstring>& env) {
  ChildOptions options;
  options.env = env;
  ChildResult r = RunChild(BinPath(L"fileset_probe_driver.exe"), L"temp", options);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0u);
  return r.out;
}

}  // namespace

TEST(ExpandEnvironment, References) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"SG_ENV_FOLDER", L"Z:\\tmp\\some where"));
  SetEnvironmentVariableW(L"SG_ENV_UNSET", nullptr);
  struct Case { const wchar_t* text; const wchar_t* expanded; };
  const Case cases[] = {
      {L"%SG_ENV_FOLDER%\\x", L"Z:\\tmp\\some where\\x"},
      {L"a%SG_ENV_FOLDER%b;%SG_ENV_FOLDER%", L"aZ:\\tmp\\some whereb;Z:\\tmp\\some where"},
      {L"C:\\in\\*.txt", L"C:\\in\\*.txt"},
      {L"%SG_ENV_UNSET%\\a.txt", L"%SG_ENV_UNSET%\\a.txt"},
      {L"100%", L"100%"},
      {L"%%", L"%%"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    String text(c.text);
    EXPECT_TRUE(ExpandEnvironment(text));
    EXPECT_EQ(W(text), c.expanded);
  }
  SetEnvironmentVariableW(L"SG_ENV_FOLDER", nullptr);
}

// A value is read whole, longer than any fixed buffer too; an empty value
// is a value; a variable that is not set is none, with the system's reason.
TEST(ReadEnvironmentValue, SetEmptyLongAndUnset) {
  const std::wstring longValue(20000, L'v');
  struct Case {
    const wchar_t* value;   // nullptr: not set
    bool found;
  } cases[] = {{L"12", true}, {L"", true}, {longValue.c_str(), true}, {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? std::to_string(wcslen(c.value)) + " characters" : "not set");
    ASSERT_TRUE(SetEnvironmentVariableW(L"SG_ENV_READ", c.value) || !c.value);
    String value(L"before");
    uint32_t error = 0;
    EXPECT_EQ(c.found, ReadEnvironmentValue(L"SG_ENV_READ", value, error));
    if (c.found) {
      EXPECT_EQ(std::wstring(c.value), W(value));
    } else {
      EXPECT_EQ(static_cast<uint32_t>(ERROR_ENVVAR_NOT_FOUND), error);
    }
  }
  SetEnvironmentVariableW(L"SG_ENV_READ", nullptr);
}

TEST(ExpandEnvironment, ExpansionLongerThanTheBuffer) {
  // Expansions of 31,997 to 31,999 characters sit at the edge of the first
  // buffer (31,999 characters with the NUL); 32,500 does not fit in it but is
  // within what the system expands: all arrive whole.
  std::wstring value(20000, L'v');
  ASSERT_TRUE(SetEnvironmentVariableW(L"SG_ENV_LONG", value.c_str()));
  for (int length : {31997, 31998, 31999, 32500}) {
    SCOPED_TRACE(length);
    std::wstring rest(length - 20000, L'w');
    ASSERT_TRUE(SetEnvironmentVariableW(L"SG_ENV_REST", rest.c_str()));
    String text(L"%SG_ENV_LONG%%SG_ENV_REST%");
    EXPECT_TRUE(ExpandEnvironment(text));
    EXPECT_EQ(text.CountW(), length);
    EXPECT_TRUE(W(text) == value + rest);
  }
  // Beyond the system's limit the text would come back cut short: failure,
  // and the text stays as it was.
  String tooLong(L"%SG_ENV_LONG%-%SG_ENV_LONG%");
  EXPECT_FALSE(ExpandEnvironment(tooLong));
  EXPECT_EQ(W(tooLong), L"%SG_ENV_LONG%-%SG_ENV_LONG%");
  SetEnvironmentVariableW(L"SG_ENV_LONG", nullptr);
  SetEnvironmentVariableW(L"SG_ENV_REST", nullptr);
}

TEST(WindowsFolder, BothForms) {
  EXPECT_EQ(W(WindowsFolderW()), L"C:\\windows");
  String narrow = WindowsFolderA();
  EXPECT_EQ(std::string(narrow.Text(), narrow.Length()), "C:\\windows");
}

TEST(TempFolder, SystemPathWithoutTrailingBackslash) {
  String temp = TempFolder();
  ASSERT_FALSE(temp.IsEmpty());
  EXPECT_NE(temp.LastCharW(), L'\\');
  wchar_t system[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH, system);
  ASSERT_GT(n, 1u);
  ASSERT_EQ(system[n - 1], L'\\');
  EXPECT_EQ(W(temp), std::wstring(system, n - 1));
  // Every call hands out a copy of the same text.
  String again = TempFolder();
  EXPECT_EQ(W(again), W(temp));
  EXPECT_NE(again.Text(), temp.Text());
}

TEST(TempFolder, FallsBackToTheWindowsTempFolder) {
  TempDir dir;
  std::wstring existing = dir.path() + L"\\";
  EXPECT_EQ(RunTempFolderChild({L"TMP=" + existing, L"TEMP=" + existing}), Narrow(dir.path()));

  std::wstring missing = dir / L"missing";
  ASSERT_NE(GetFileAttributesW(L"C:\\windows\\temp"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(RunTempFolderChild({L"TMP=" + missing, L"TEMP=" + missing}), "C:\\windows\\temp");
  // A file is not a folder either.
  ASSERT_TRUE(WriteFileBytes(dir / L"file", "x"));
  EXPECT_EQ(RunTempFolderChild({L"TMP=" + (dir / L"file"), L"TEMP=" + (dir / L"file")}),
            "C:\\windows\\temp");
}

TEST(OsFacts, GatheredOnce) {
  const OsFacts& facts = GetOsFacts();
  const OsFacts& again = GetOsFacts();
  EXPECT_EQ(&facts, &again);
  // Later calls hand back the record as it stands, without asking again.
  OsFacts& writable = const_cast<OsFacts&>(facts);
  const uint32_t build = writable.version.dwBuildNumber;
  writable.version.dwBuildNumber = build + 12345;
  EXPECT_EQ(GetOsFacts().version.dwBuildNumber, build + 12345);
  writable.version.dwBuildNumber = build;
  EXPECT_EQ(facts.version.dwOSVersionInfoSize, 284u);
  EXPECT_GE(facts.version.dwMajorVersion, 6u);
  EXPECT_EQ(facts.version.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_NE(facts.productType, 0u);

  // Under Wine the version query answers, with the same text as ntdll's own.
  using WineVersion = const char*(CDECL*)();
  auto wineVersion = FunctionCast<WineVersion>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"));
  ASSERT_NE(wineVersion, nullptr);
  ASSERT_NE(facts.wineVersion, nullptr);
  EXPECT_STREQ(facts.wineVersion, wineVersion());

  SYSTEM_INFO info;
  GetNativeSystemInfo(&info);
  EXPECT_EQ(facts.pageSize, info.dwPageSize);
  EXPECT_EQ(facts.processorCount, info.dwNumberOfProcessors);
  EXPECT_EQ(facts.activeProcessorMask, static_cast<uintptr_t>(info.dwActiveProcessorMask));
  EXPECT_EQ(facts.lowestApplicationAddress,
            reinterpret_cast<uintptr_t>(info.lpMinimumApplicationAddress));
  EXPECT_EQ(facts.highestApplicationAddress,
            reinterpret_cast<uintptr_t>(info.lpMaximumApplicationAddress));
  // The machine is 64-bit whichever build asks.
  EXPECT_EQ(facts.is64Bit, 1);
}
