// The programs are large-address-aware: an x86 program of ours gets the 4 GiB
// address space that 64-bit Windows gives a 32-bit process, not 2 GiB. The
// test programs are linked like the programs, so this one shows it by
// allocating past 2 GiB; the flag itself is checked in every image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sg_test_support.h"
#include "sg_win.h"

namespace {

// The file header's characteristics of an executable image on disk, or 0.
WORD ImageCharacteristics(const std::wstring& path) {
  std::string bytes;
  if (!ReadFileBytes(path, &bytes) || bytes.size() < sizeof(IMAGE_DOS_HEADER)) return 0;
  IMAGE_DOS_HEADER dos;
  memcpy(&dos, bytes.data(), sizeof dos);
  size_t at = static_cast<size_t>(dos.e_lfanew);
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || at + 4 + sizeof(IMAGE_FILE_HEADER) > bytes.size())
    return 0;
  if (bytes.compare(at, 4, std::string("PE\0\0", 4)) != 0) return 0;
  IMAGE_FILE_HEADER file;
  memcpy(&file, bytes.data() + at + 4, sizeof file);
  return file.Characteristics;
}

TEST(LargeAddressAware, EveryProgramCarriesTheFlag) {
  for (const wchar_t* name : {L"Spindrel.exe", L"TARNET.EXE", L"scheduler.exe",
                              L"address_space_test.exe"}) {
    SCOPED_TRACE(Narrow(name));
    WORD characteristics = ImageCharacteristics(BinPath(name));
    ASSERT_NE(characteristics & IMAGE_FILE_EXECUTABLE_IMAGE, 0);
    EXPECT_NE(characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE, 0);
  }
}

TEST(LargeAddressAware, AnX86ProgramAllocatesPastTwoGiB) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "an x64 program has the space anyway";
  BOOL wow64 = FALSE;
  if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64)
    GTEST_SKIP() << "a 32-bit system gives a process 2 GiB at most";
  // 2.25 GiB in blocks of 32 MiB, committed but never touched.
  const SIZE_T kBlock = 32u << 20;
  const int kBlocks = 72;
  std::vector<void*> blocks;
  bool aboveTwoGiB = false;
  for (int i = 0; i < kBlocks; ++i) {
    void* block = VirtualAlloc(nullptr, kBlock, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr) break;
    blocks.push_back(block);
    if (reinterpret_cast<uintptr_t>(block) >= 0x80000000u) aboveTwoGiB = true;
  }
  for (void* block : blocks) VirtualFree(block, 0, MEM_RELEASE);
  EXPECT_EQ(blocks.size(), static_cast<size_t>(kBlocks));
  EXPECT_TRUE(aboveTwoGiB);
}

}  // namespace
