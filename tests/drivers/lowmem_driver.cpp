// Test driver for the low-memory handler registry on the paths that end the
// process or depend on its whole life: the ReleaseAll call cap, the registry
// after static clean-up, and allocations that really fail.
//
// Real failure: every memory mapping of a process counts against the
// kernel's per-process limit (vm.max_map_count on Linux, under Wine). The
// driver fills that limit with small reservations, each made of a committed
// page and a reserved rest so that neighbours cannot merge. A large block
// (which the heap maps on its own) then cannot be allocated, while small ones
// still come from the heap's existing pages. In a 32-bit process the
// reservations fill the address space itself before the mapping limit is
// reached: there the large block fails for want of a free range of its size.
// The handler releases every reservation, which gives the retry what it needs
// in both cases: mappings, and the whole address space the driver took. (The
// last reservations made sit in whatever holes were left, anywhere in the
// address space, so releasing only some of them does not promise a free
// range of the size asked for.)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sg_fatal.h"
#include "sg_lowmem.h"
#include "sg_win.h"

namespace {

void Print(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

// Each value is passed as a long long (%lld), exactly as many as given.
template <typename... Values>
void PrintF(const char* format, Values... values) {
  char line[256];
  // cppcheck counts the values of one call against the format of another
  // call of this template; every call passes as many as its format asks.
  // cppcheck-suppress wrongPrintfScanfArgNum
  snprintf(line, sizeof line, format, static_cast<long long>(values)...);
  Print(line);
}

constexpr int kMaxBlocks = 400000;
constexpr size_t kLargeBlock = 16u << 20;
void* g_blocks[kMaxBlocks];
int g_blockCount = 0;

// True when the mapping limit was reached (and a large block now fails).
bool ExhaustMappings() {
  while (g_blockCount < kMaxBlocks) {
    char* p = static_cast<char*>(VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS));
    if (!p) return true;
    g_blocks[g_blockCount++] = p;
    if (!VirtualAlloc(p, 4096, MEM_COMMIT, PAGE_READWRITE)) return true;
  }
  return false;
}

// Frees every reservation the first time it is asked; later calls have
// nothing left to free and say so.
struct ReserveHandler : LowMemoryHandler {
  int calls = 0;
  bool Release() override {
    ++calls;
    if (calls > 1 || g_blockCount == 0) return false;
    while (g_blockCount > 0) VirtualFree(g_blocks[--g_blockCount], 0, MEM_RELEASE);
    return true;
  }
};

// Claims to free memory and writes one "r" per call.
struct ClaimingHandler : LowMemoryHandler {
  bool Release() override {
    Print("r");
    return true;
  }
};

struct CountingHandler : LowMemoryHandler {
  int calls = 0;
  bool Release() override {
    ++calls;
    return true;
  }
};

CountingHandler g_counter;

// Constructed before the registry (which is created on first use), so
// destroyed after it at static clean-up.
struct AfterCleanUp {
  bool active = false;
  ~AfterCleanUp() {
    if (!active) return;
    const int callsBefore = g_counter.calls;
    const bool released = ReleaseAll();
    AddHandler(&g_counter);
    PrintF("after clean-up: ReleaseAll %lld, calls %lld, handlers %lld\r\n", released,
           g_counter.calls - callsBefore, LowMemoryHandlerCount());
  }
} g_afterCleanUp;

// A size no heap can give.
// (volatile: the compiler must not see the size and refuse the array.)
volatile size_t kImpossible = static_cast<size_t>(-1) / 2;

// The block escapes through a volatile pointer, so the compiler cannot drop
// the allocation as unused.
char* volatile g_lastBlock;
void NewAndTouch(size_t size) {
  g_lastBlock = new char[size];
  g_lastBlock[0] = 1;
}

// Fills the mapping limit until a large block really fails. Right at the
// limit one more block may fit now and then (a new mapping can merge with a
// neighbour, and the heap commits and releases pages of its own), so a probe
// that succeeds is given back and the limit is filled again.
bool FillUntilLargeBlockFails() {
  for (int round = 0; round < 8; ++round) {
    if (!ExhaustMappings()) return false;
    void* probe = malloc(kLargeBlock);
    if (!probe) return true;
    free(probe);
  }
  return false;
}

// The handler, and with it the registry, exists before the limit is filled:
// the registry's own allocations cannot take the room the attempt finds.
int RunExhausted(const wchar_t* mode) {
  ReserveHandler handler;
  AddHandler(&handler);
  if (!wcscmp(mode, L"exhausted-none")) RemoveHandler(&handler);
  if (!FillUntilLargeBlockFails()) {
    Print(g_blockCount < kMaxBlocks ? "large block still available\r\n" : "no mapping limit\r\n");
    return 3;
  }
  // The probe showed that the failure is real; the attempt follows at once.
  char* block;
  if (!wcscmp(mode, L"release-new")) {
    NewAndTouch(kLargeBlock);
    block = g_lastBlock;
  } else {
    block = static_cast<char*>(ReallocOrFail(nullptr, kLargeBlock));
  }
  // Touch both ends: the block is really there.
  block[0] = 1;
  block[kLargeBlock - 1] = 2;
  // No ReleaseAll call at all: the first attempt found room after the probe
  // failed, so nothing was shown either way. A ReleaseAll call that did not
  // reach the handler is a fault and reads as such below.
  if (ReleaseAllCallCount() == 0) {
    Print("first attempt succeeded without a handler call\r\n");
    return 4;
  }
  PrintF("allocated after %lld handler call(s)\r\n", handler.calls);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const wchar_t* mode = argv[1];

  if (!wcscmp(mode, L"release-realloc") || !wcscmp(mode, L"release-new") ||
      !wcscmp(mode, L"exhausted-none")) {
    return RunExhausted(mode);
  }

  if (!wcscmp(mode, L"impossible-none")) {
    ReallocOrFail(nullptr, kImpossible);
    Print("returned\r\n");
    return 1;
  }

  if (!wcscmp(mode, L"impossible-new")) {
    NewAndTouch(kImpossible);
    Print("returned\r\n");
    return 1;
  }

  if (!wcscmp(mode, L"impossible-claiming")) {
    // The handler claims success every time; the request still cannot be
    // met, so the retries run out and the report follows.
    ClaimingHandler handler;
    AddHandler(&handler);
    ReallocOrFail(nullptr, kImpossible);
    Print("returned\r\n");
    return 1;
  }

  if (!wcscmp(mode, L"call-cap")) {
    AddHandler(&g_counter);
    int answeredTrue = 0;
    for (int i = 0; i < 50000; ++i)
      if (ReleaseAll()) ++answeredTrue;
    const bool after = ReleaseAll();
    PrintF("true %lld, calls %lld, then %lld", answeredTrue, g_counter.calls, after);
    PrintF(", count %lld\r\n", ReleaseAllCallCount());
    // Memory exhaustion now is reported without asking the handler.
    NewAndTouch(kImpossible);
    Print("returned\r\n");
    return 1;
  }

  if (!wcscmp(mode, L"static-cleanup")) {
    g_afterCleanUp.active = true;
    AddHandler(&g_counter);
    const bool released = ReleaseAll();
    PrintF("before exit: ReleaseAll %lld, calls %lld\r\n", released, g_counter.calls);
    return 0;   // static clean-up runs
  }

  return 2;
}
