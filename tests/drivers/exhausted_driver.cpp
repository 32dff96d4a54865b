// Test driver: fatal reports with the heap exhausted. Every malloc, calloc,
// realloc and free of this program (the allocation operators, String, the
// containers) is served from one heap of a fixed size that cannot grow. The
// case named by the first argument fills that heap to the last byte, checks
// that not even one byte can be had (exit code 4 otherwise), then raises the
// report, whose bytes the test reads back from the console.
//
// A fixed heap rather than the whole address space: under Wine a 64-bit
// process has 128 TiB of it, and reserving it takes far too long.
#include <stdint.h>
#include <stdlib.h>

#include <new>

#include "sg_core.h"
#include "sg_win.h"

namespace {

constexpr SIZE_T kHeapBytes = 4u << 20;

HANDLE g_heap = nullptr;

HANDLE Heap() {
  if (g_heap == nullptr) g_heap = HeapCreate(0, kHeapBytes, kHeapBytes);
  return g_heap;
}

void* volatile g_keep = nullptr;

// Takes blocks of falling sizes until a single byte is refused.
bool ExhaustHeap() {
  for (size_t size = 256u << 10; size >= 1; size /= 2) {
    while (void* block = malloc(size)) g_keep = block;
  }
  // cppcheck-suppress leakReturnValNotUsed ; both calls are expected to fail on the exhausted heap, and a block either did give would live only as long as this short-lived driver
  return malloc(1) == nullptr && realloc(nullptr, 1) == nullptr;
}

}   // namespace

extern "C" {

void* malloc(size_t size) { return HeapAlloc(Heap(), 0, size != 0 ? size : 1); }

void* calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  size_t bytes = count * size;
  return HeapAlloc(Heap(), HEAP_ZERO_MEMORY, bytes != 0 ? bytes : 1);
}

void* realloc(void* block, size_t size) {
  if (block == nullptr) return malloc(size);
  if (size == 0) size = 1;
  return HeapReAlloc(Heap(), 0, block, size);
}

void free(void* block) {
  if (block != nullptr) HeapFree(Heap(), 0, block);
}

}   // extern "C"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const wchar_t* mode = argv[1];
  const bool report = wcscmp(mode, L"report") == 0;
  const bool wide = wcscmp(mode, L"wide") == 0;
  const bool wideToNarrow = wcscmp(mode, L"widetonarrow") == 0;
  if (!report && !wide && !wideToNarrow) return 3;
  // cppcheck-suppress leakReturnValNotUsed ; ExhaustHeap answers whether the heap is exhausted, it hands out no block
  if (!ExhaustHeap()) return 4;
  // The out-of-memory report of a small allocation.
  if (report) g_keep = ::operator new(64);
  // A wide message long enough to be folded, through the wide handler, or
  // converted for the narrow handler when there is no wide one.
  if (wideToNarrow) g_wideFatalHandler = nullptr;
  FatalErrorW(
      L"Omega \u03a9 one two three four five six seven eight nine ten eleven twelve thirteen end.");
}
