// Late binding: the start-up bindings, loading from the system folder only,
// binding tables, the bounded lock wait and the case rules built on them.
#include <gtest/gtest.h>

#include <string>

#include "sg_core.h"
#include "sg_latebind.h"
#include "sg_test_support.h"
#include "sg_thread.h"

// Like Spindrel, this program imports user32, so that the start-up bindings
// find it loaded.
LPWSTR(WINAPI* volatile g_importUser32)(LPWSTR) = CharUpperW;

namespace {

// Set in the environment of the child run of this program that checks
// LoadSystemLibrary from a folder holding impostor DLLs.
const wchar_t kChildVariable[] = L"SG_LATEBIND_CHILD";

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder, n);
}

std::wstring ModulePath(HMODULE module) {
  wchar_t path[1024];
  DWORD n = GetModuleFileNameW(module, path, 1024);
  return std::wstring(path, n);
}

bool SamePathNoCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Puts a late-bound pointer back when the test ends.
template <typename T>
class Restore {
 public:
  explicit Restore(T& variable) : variable_(variable), saved_(variable) {}
  ~Restore() { variable_ = saved_; }

 private:
  T& variable_;
  T saved_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The start-up bindings.

TEST(StartupBindings, PointersMatchTheSystemFunctions) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  EXPECT_NE(p_TryEnterCriticalSection, nullptr);
  EXPECT_EQ(p_TryEnterCriticalSection, FunctionCast<decltype(p_TryEnterCriticalSection)>(
                                           GetProcAddress(kernel, "TryEnterCriticalSection")));

  // This program imports user32, so it is loaded before the bindings run.
  HMODULE user = GetModuleHandleA("user32.dll");
  ASSERT_NE(user, nullptr);
  EXPECT_NE(p_CharUpperW, nullptr);
  EXPECT_EQ(p_IsCharLowerW,
            FunctionCast<decltype(p_IsCharLowerW)>(GetProcAddress(user, "IsCharLowerW")));
  EXPECT_EQ(p_IsCharUpperW,
            FunctionCast<decltype(p_IsCharUpperW)>(GetProcAddress(user, "IsCharUpperW")));
  EXPECT_EQ(p_IsCharAlphaW,
            FunctionCast<decltype(p_IsCharAlphaW)>(GetProcAddress(user, "IsCharAlphaW")));
  EXPECT_EQ(p_CharLowerW, FunctionCast<decltype(p_CharLowerW)>(GetProcAddress(user, "CharLowerW")));
  EXPECT_EQ(p_CharUpperW, FunctionCast<decltype(p_CharUpperW)>(GetProcAddress(user, "CharUpperW")));

  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  ASSERT_NE(ntdll, nullptr);
  EXPECT_NE(p_RtlGetVersion, nullptr);
  EXPECT_EQ(p_RtlGetVersion,
            FunctionCast<decltype(p_RtlGetVersion)>(GetProcAddress(ntdll, "RtlGetVersion")));
  // Present only under the Wine compatibility layer.
  EXPECT_EQ(p_wine_get_version,
            FunctionCast<decltype(p_wine_get_version)>(GetProcAddress(ntdll, "wine_get_version")));

  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  EXPECT_EQ(p_RtlGetVersion(&info), 0);
  EXPECT_GE(info.dwMajorVersion, 5u);
}

// ---------------------------------------------------------------------------
// LoadSystemLibrary.

TEST(LoadSystemLibrary, LoadsFromTheSystemFolder) {
  HMODULE ntdll = LoadSystemLibrary("ntdll.dll");
  ASSERT_NE(ntdll, nullptr);
  EXPECT_EQ(ntdll, GetModuleHandleA("ntdll.dll"));
  EXPECT_TRUE(SamePathNoCase(ModulePath(ntdll), SystemFolder() + L"\\ntdll.dll")) << Narrow(ModulePath(ntdll));
  FreeLibrary(ntdll);

  EXPECT_EQ(LoadSystemLibrary(nullptr), nullptr);
  SetLastError(0);
  EXPECT_EQ(LoadSystemLibrary("no-such-library-here.dll"), nullptr);
  EXPECT_NE(GetLastError(), 0u);
}

TEST(LoadSystemLibrary, PathLongerThanTheBufferLoadsNothing) {
  size_t folder = SystemFolder().size() + 1;   // with the backslash
  // The longest name that still fits: folder, backslash and name fill 1,023
  // characters, the terminator the last one. It is handed to the loader,
  // which fails and sets its own error.
  std::string fits(1023 - folder, 'a');
  SetLastError(0xBEEF);
  EXPECT_EQ(LoadSystemLibrary(fits.c_str()), nullptr);
  EXPECT_NE(GetLastError(), 0xBEEFu);
  // One character more: refused before the loader is asked.
  std::string tooLong(1024 - folder, 'a');
  SetLastError(0xBEEF);
  EXPECT_EQ(LoadSystemLibrary(tooLong.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), 0xBEEFu);
  std::string wayTooLong(5000, 'b');
  SetLastError(0xBEEF);
  EXPECT_EQ(LoadSystemLibrary(wayTooLong.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), 0xBEEFu);
}

// Runs in the child started by the next test: from a copy of this program in
// a folder holding impostor DLLs, which is also the current folder.
TEST(LoadSystemLibraryChild, IgnoresImpostorsBesideTheProgram) {
  if (GetEnvironmentVariableW(kChildVariable, nullptr, 0) == 0) GTEST_SKIP() << "runs as a child only";
  for (const char* name : {"ntdll.dll", "msimg32.dll"}) {
    SCOPED_TRACE(name);
    HMODULE module = LoadSystemLibrary(name);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(SamePathNoCase(ModulePath(module), SystemFolder() + L"\\" + Widen(name))) << Narrow(ModulePath(module));
  }
}

TEST(LoadSystemLibrary, IgnoresCopiesInTheProgramAndCurrentFolders) {
  TempDir dir;
  ASSERT_TRUE(CopyFileW(BinPath(L"latebind_test.exe").c_str(), (dir / L"latebind_test.exe").c_str(), FALSE));
  ASSERT_TRUE(WriteFileBytes(dir / L"ntdll.dll", "MZ not a library"));
  ASSERT_TRUE(WriteFileBytes(dir / L"msimg32.dll", "MZ not a library"));
  ChildOptions options;
  options.currentFolder = dir.path();
  options.env.push_back(std::wstring(kChildVariable) + L"=1");
  ChildResult r = RunChild(dir / L"latebind_test.exe", L"--gtest_filter=LoadSystemLibraryChild.*", options);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0u) << r.out;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------
// BindTable.

TEST(BindTable, FillsEveryEntryAndReportsMissingRequiredOnes) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  FARPROC tick = reinterpret_cast<FARPROC>(1), missing = reinterpret_cast<FARPROC>(1),
          required = reinterpret_cast<FARPROC>(1), sleep = nullptr;
  const BindingEntry optionalOnly[] = {
      {"GetTickCount", &tick, 1},
      {"NoSuchFunctionAnywhere", &missing, 1},
      {"Sleep", &sleep, 1},
      {nullptr, nullptr, 0},
  };
  EXPECT_TRUE(BindTable(kernel, optionalOnly));
  EXPECT_EQ(tick, GetProcAddress(kernel, "GetTickCount"));
  EXPECT_EQ(missing, nullptr);   // a missing function clears the pointer
  EXPECT_EQ(sleep, GetProcAddress(kernel, "Sleep"));

  sleep = nullptr;
  const BindingEntry withRequired[] = {
      {"NoSuchRequiredFunction", &required, 0},
      {"Sleep", &sleep, 0},   // the walk goes on after a failure
      {nullptr, nullptr, 0},
  };
  EXPECT_FALSE(BindTable(kernel, withRequired));
  EXPECT_EQ(required, nullptr);
  EXPECT_EQ(sleep, GetProcAddress(kernel, "Sleep"));

  // No module: every pointer null; false only for a required entry.
  EXPECT_TRUE(BindTable(nullptr, optionalOnly));
  EXPECT_EQ(tick, nullptr);
  EXPECT_EQ(sleep, nullptr);
  EXPECT_FALSE(BindTable(nullptr, withRequired));
  EXPECT_TRUE(BindTable(kernel, nullptr));
}

// ---------------------------------------------------------------------------
// TryLockFor.

namespace {

struct Holder {
  CRITICAL_SECTION* section;
  HANDLE entered;
  HANDLE release;
};

DWORD WINAPI HoldSection(void* parameter) {
  Holder* holder = static_cast<Holder*>(parameter);
  EnterCriticalSection(holder->section);
  SetEvent(holder->entered);
  WaitForSingleObject(holder->release, INFINITE);
  LeaveCriticalSection(holder->section);
  return 0;
}

}  // namespace

TEST(TryLockFor, TakesAFreeSectionAndGivesUpOnAHeldOne) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  ASSERT_TRUE(TryLockFor(&section));
  LeaveCriticalSection(&section);

  Holder holder = {&section, CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  HANDLE thread = CreateThread(nullptr, 0, HoldSection, &holder, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(holder.entered, 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(TryLockFor(&section));
  SetEvent(holder.release);
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  // Free again: taken.
  EXPECT_TRUE(TryLockFor(&section));
  LeaveCriticalSection(&section);

  CloseHandle(thread);
  CloseHandle(holder.entered);
  CloseHandle(holder.release);
  DeleteCriticalSection(&section);
}

TEST(TryLockFor, FalseWithoutTryEnterCriticalSection) {
  Restore<decltype(p_TryEnterCriticalSection)> restore(p_TryEnterCriticalSection);
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  p_TryEnterCriticalSection = nullptr;
  EXPECT_FALSE(TryLockFor(&section));   // even though the section is free
  DeleteCriticalSection(&section);
}

// ---------------------------------------------------------------------------
// Case rules.

TEST(CaseRules, Latin1Fallbacks) {
  struct Case {
    wchar_t ch;
    wchar_t upper;
    bool isUpper;
    wchar_t lower;
  } cases[] = {
      {L'a', L'A', false, L'a'},          {L'z', L'Z', false, L'z'},
      {L'A', L'A', true, L'a'},           {L'Z', L'Z', true, L'z'},
      {L'@', L'@', false, L'@'},          {L'[', L'[', false, L'['},
      {L'`', L'`', false, L'`'},          {L'{', L'{', false, L'{'},
      {L'5', L'5', false, L'5'},          {0x00BF, 0x00BF, false, 0x00BF},
      {0x00C0, 0x00C0, true, 0x00E0},     {0x00D7, 0x00D7, false, 0x00D7},   // multiplication sign
      {0x00DE, 0x00DE, true, 0x00FE},     {0x00DF, 0x00DF, false, 0x00DF},   // sharp s
      {0x00E0, 0x00C0, false, 0x00E0},    {0x00F7, 0x00F7, false, 0x00F7},   // division sign
      {0x00FE, 0x00DE, false, 0x00FE},    {0x00FF, 0x0178, false, 0x00FF},
      {0x0101, 0x0101, false, 0x0101},    {0x0178, 0x0178, false, 0x0178},
      {0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    EXPECT_EQ(Latin1UpperW(c.ch), c.upper);
    EXPECT_EQ(Latin1IsUpperW(c.ch), c.isUpper);
    EXPECT_EQ(Latin1LowerW(c.ch), c.lower);
  }
}

TEST(CaseRules, PlatformMappingAndFallback) {
  // Through user32: beyond Latin-1 too.
  EXPECT_EQ(UpperCharW(L'a'), L'A');
  EXPECT_EQ(UpperCharW(0x00E9), 0x00C9);
  EXPECT_EQ(UpperCharW(0x0101), 0x0100);
  EXPECT_EQ(LowerCharW(0x0100), 0x0101);
  EXPECT_EQ(LowerCharW(L'Q'), L'q');
  EXPECT_TRUE(IsUpperCharW(0x0100));
  EXPECT_FALSE(IsUpperCharW(L'q'));
  EXPECT_EQ(UpperCharW(0), 0);

  // Without user32's functions the Latin-1 rules apply.
  Restore<decltype(p_CharUpperW)> r1(p_CharUpperW);
  Restore<decltype(p_CharLowerW)> r2(p_CharLowerW);
  Restore<decltype(p_IsCharUpperW)> r3(p_IsCharUpperW);
  p_CharUpperW = nullptr;
  p_CharLowerW = nullptr;
  p_IsCharUpperW = nullptr;
  EXPECT_EQ(UpperCharW(0x0101), 0x0101);
  EXPECT_EQ(UpperCharW(0x00FF), 0x0178);
  EXPECT_EQ(LowerCharW(0x0100), 0x0100);
  EXPECT_EQ(LowerCharW(0x00C9), 0x00E9);
  EXPECT_FALSE(IsUpperCharW(0x0100));
  EXPECT_TRUE(IsUpperCharW(0x00C9));
  wchar_t text[] = L"AB\x00C9\x0100x";
  LowerCaseInPlaceW(text, WholeLength);
  EXPECT_STREQ(text, L"ab\x00E9\x0100x");
  // String's case-insensitive search goes the same way.
  EXPECT_EQ(String(L"x\x0101").FindCharW(0x0100, String::IgnoreCase), -1);
  EXPECT_EQ(String(L"x\x00FF").FindCharW(0x0178, String::IgnoreCase), 1);
}

TEST(CaseRules, LowerCaseInPlace) {
  wchar_t text[] = L"C:\\Dir\\\x00C9T\x00C9\x0100.TXT";
  LowerCaseInPlaceW(text, 6);   // only the first six
  EXPECT_STREQ(text, L"c:\\dir\\\x00C9T\x00C9\x0100.TXT");
  LowerCaseInPlaceW(text, WholeLength);
  EXPECT_STREQ(text, L"c:\\dir\\\x00E9t\x00E9\x0101.txt");
  LowerCaseInPlaceW(nullptr, 5);
}

// The file-name rule folds through the system's case mapping, beyond
// Latin-1 too, and compares nothing else away.
TEST(CaseRules, FileNameRule) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool same;
  } cases[] = {
      {L"Report.TXT", L"report.txt", true},
      {L"\u00c4RGER.txt", L"\u00e4rger.txt", true},                 // Latin-1
      {L"\u0414\u0410\u041d\u041d\u042b\u0415", L"\u0434\u0430\u043d\u043d\u044b\u0435", true},   // Cyrillic
      {L"\u03a9mega", L"\u03c9mega", true},                         // Greek
      {L"a\u00adb", L"ab", false},   // a soft hyphen is part of the name
      {L"stra\u00dfe", L"strasse", false},
      {L"a.txt", L"a.txt ", false},
      {L"", L"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.a) + " / " + Narrow(c.b));
    int na = static_cast<int>(wcslen(c.a)), nb = static_cast<int>(wcslen(c.b));
    EXPECT_EQ(c.same, SameFileName(c.a, na, c.b, nb));
    EXPECT_EQ(c.same, SameFileName(c.b, nb, c.a, na));
    std::wstring folded(c.a);
    FoldFileName(c.a, na, &folded[0]);
    std::wstring other(c.b);
    FoldFileName(c.b, nb, &other[0]);
    EXPECT_EQ(c.same, folded == other);
  }
}

// Every program built on the core imports user32, so the case mapping
// beyond Latin-1 is bound at start-up whatever else the program uses.
TEST(CaseRules, ProgramsImportTheCaseMapping) {
  for (const wchar_t* program : {L"Spindrel.exe", L"fileset_probe_driver.exe"}) {
    SCOPED_TRACE(Narrow(program));
    std::string image;
    ASSERT_TRUE(ReadFileBytes(BinPath(program), &image));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image.data() + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // File offset of a relative virtual address, through the section table.
    auto offset = [&](DWORD rva) -> size_t {
      const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
      for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (rva >= section->VirtualAddress &&
            rva < section->VirtualAddress + section->Misc.VirtualSize)
          return rva - section->VirtualAddress + section->PointerToRawData;
      }
      return 0;
    };
    bool user32 = false;
    for (const auto* entry =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + offset(imports.VirtualAddress));
         entry->Name != 0; ++entry) {
      if (_stricmp(image.data() + offset(entry->Name), "user32.dll") == 0) user32 = true;
    }
    EXPECT_TRUE(user32);
  }
}
