// The search for DLLs: once KeepDllsOutOfCurrentFolder has run, a DLL that
// only the current folder holds is not loaded by its bare name, neither in
// the plain way nor in the altered order that COM uses for its servers; by
// its full path, and by name beside the program, DLLs load as before. The
// call changes the whole process for good, so the checks run in a child.
#include <gtest/gtest.h>

#include <string>

#include "sg_core.h"
#include "sg_test_support.h"

namespace {

// Set in the environment of the child run of this program.
const wchar_t kChildVariable[] = L"SG_DLLSEARCH_CHILD";
// A copy of a small test DLL under a name that neither the program's folder
// nor the system's holds, planted in the child's current folder.
const wchar_t kPlanted[] = L"sg_planted.dll";

std::wstring CurrentFolder() {
  wchar_t folder[1024];
  DWORD n = GetCurrentDirectoryW(1024, folder);
  return std::wstring(folder, n);
}

// Runs in the child started by the next test, whose current folder holds the
// planted DLL.
TEST(KeepDllsOutOfCurrentFolderChild, LoadsNothingFromTheCurrentFolder) {
  if (GetEnvironmentVariableW(kChildVariable, nullptr, 0) == 0) GTEST_SKIP() << "runs as a child only";
  // Before the call the planted copy loads by its name: the fault is there.
  HMODULE before = LoadLibraryW(kPlanted);
  ASSERT_NE(before, nullptr);
  ASSERT_TRUE(FreeLibrary(before));
  ASSERT_EQ(GetModuleHandleW(kPlanted), nullptr);

  uint32_t error = 0xBEEF;
  ASSERT_TRUE(KeepDllsOutOfCurrentFolder(error));
  EXPECT_EQ(LoadLibraryW(kPlanted), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryExW(kPlanted, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), nullptr);
  EXPECT_EQ(GetModuleHandleW(kPlanted), nullptr);

  // Named by its full path it loads, as a server registered with its path does.
  std::wstring full = CurrentFolder() + L"\\" + kPlanted;
  EXPECT_NE(LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), nullptr);
  // A DLL beside the program still loads by its name.
  EXPECT_NE(LoadLibraryW(L"sg_vanishing.dll"), nullptr);
}

TEST(KeepDllsOutOfCurrentFolder, ADllThatOnlyTheCurrentFolderHoldsIsNotLoaded) {
  TempDir dir;
  ASSERT_TRUE(CopyFileW(BinPath(L"sg_vanishing.dll").c_str(), (dir / kPlanted).c_str(), FALSE));
  ChildOptions options;
  options.currentFolder = dir.path();
  options.env.push_back(std::wstring(kChildVariable) + L"=1");
  ChildResult r = RunChild(BinPath(L"dllsearch_test.exe"),
                           L"--gtest_filter=KeepDllsOutOfCurrentFolderChild.*", options);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0u) << r.out;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
}

}  // namespace
