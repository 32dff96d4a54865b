// Test driver for the paths that end the process: fatal errors, the
// out-of-memory report and ExitNow. The first argument names the case; the
// tests check the exact standard output and the exit code.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

#include "sg_core.h"

namespace {

// An allocation that no process can get, on either architecture: three
// quarters of the address space.
size_t ImpossibleSize() {
  volatile size_t size = static_cast<size_t>(-1) / 4 * 3;
  return size;
}

void SecondFatalFromHandler(const char* message) {
  WriteBytesA(message, static_cast<int>(strlen(message)));
  WriteBytesA("\r\n", 2);
  FatalError("second fatal error");
}

void SayAtExit() { WriteBytesA("exit handler ran\r\n", 18); }

struct SayOnDestruction {
  ~SayOnDestruction() { WriteBytesA("static clean-up ran\r\n", 21); }
} g_sayOnDestruction;

void Say(const char* text) { WriteBytesA(text, static_cast<int>(strlen(text))); }

// Allocations whose result is kept here cannot be left out by the compiler.
void* volatile g_keep = nullptr;

// A low-memory handler that always claims to have freed memory; the fatal
// handler below reports how often it was asked before the report.
struct ClaimsToFree : LowMemoryHandler {
  int calls = 0;
  bool Release() override {
    ++calls;
    return true;
  }
} g_claimsToFree;

void CountingFatalHandler(const char* message) {
  char line[64];
  int n = snprintf(line, sizeof line, "released %d times\r\n", g_claimsToFree.calls);
  WriteBytesA(line, n);
  NarrowConsoleFatalHandler(message);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::wstring mode = argv[1];

  if (mode == L"specification") FatalError("The file specification is missing.");
  if (mode == L"crlf") FatalError("Stopped here.\r\n");
  if (mode == L"cr") FatalError("Stopped here.\r");
  if (mode == L"lf") FatalError("Stopped here.\n");
  if (mode == L"empty") FatalError("");
  if (mode == L"null") FatalError(nullptr);
  if (mode == L"long") {
    // Longer than any console line, with spaces to fold at.
    std::string text;
    for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " ";
    text += "end.";
    FatalError(text.c_str());
  }
  if (mode == L"wide") FatalErrorW(L"Caf\u00e9 \u4e2d\u6587 done");
  if (mode == L"widecrlf") FatalErrorW(L"Wide line\r\n");
  if (mode == L"wideempty") FatalErrorW(L"");
  if (mode == L"widetonarrow") {
    g_wideFatalHandler = nullptr;
    FatalErrorW(L"Caf\u00e9 \u4e2d done");
  }
  if (mode == L"format") FatalErrorFormat("Vector<%s>[%d]\r\nmax_index = %d", "String", 7, 3);
  if (mode == L"formatlong") {
    std::string a(10000, 'a'), b(10000, 'b');
    FatalErrorFormat("%s%s", a.c_str(), b.c_str());
  }
  if (mode == L"formatw") FatalErrorFormatW(L"%s: %d", L"Wide \u00e9", 42);
  if (mode == L"formatwlong") {
    std::wstring a(10000, L'a'), b(10000, L'b');
    FatalErrorFormatW(L"%s%s", a.c_str(), b.c_str());
  }
  if (mode == L"internal") InternalFatalError("sg_core", 1234);
  if (mode == L"internalneg") InternalFatalError("sg_thread", -5);
  if (mode == L"nested") {
    g_narrowFatalHandler = SecondFatalFromHandler;
    FatalError("first fatal error");
  }
  if (mode == L"noslots") {
    g_narrowFatalHandler = nullptr;
    g_wideFatalHandler = nullptr;
    FatalErrorW(L"never shown");
  }

  if (mode == L"oom") {
    g_keep = ::operator new(ImpossibleSize());
    Say(g_keep != nullptr ? "allocated\r\n" : "null\r\n");
    return 0;
  }
  if (mode == L"oomarray") {
    char* block = new char[ImpossibleSize()];
    g_keep = block;
    Say(g_keep != nullptr ? "allocated\r\n" : "null\r\n");
    return 0;
  }
  if (mode == L"oomnothrow") {
    char* block = new (std::nothrow) char[ImpossibleSize()];
    g_keep = block;
    Say(g_keep != nullptr ? "allocated\r\n" : "null\r\n");
    return 0;
  }
  if (mode == L"reallocorfail") {
    void* block = ReallocOrFail(nullptr, 64);
    block = ReallocOrFail(block, ImpossibleSize());
    Say(block != nullptr ? "allocated\r\n" : "null\r\n");
    return 0;
  }
  if (mode == L"oomretry" || mode == L"reallocorfailretry") {
    AddHandler(&g_claimsToFree);
    g_narrowFatalHandler = CountingFatalHandler;
    if (mode == L"oomretry")
      g_keep = ::operator new(ImpossibleSize());
    else
      g_keep = ReallocOrFail(nullptr, ImpossibleSize());
    Say("allocated\r\n");
    return 0;
  }
  if (mode == L"stringgrowth") {
    // Growth whose capacity a String cannot hold: the requested capacity
    // (length + 1,024 by the general rule) is reported.
    String text("abc");
    text.SetLength(0x7FFFFF00);
    Say("grown\r\n");
    return 0;
  }
  if (mode == L"stringedit") {
    // The same through an edit: new length 0x80000001 plus the slack of 2,048.
    String text("abc");
    text.ReplaceRange(3, 0, 0x7FFFFFFE);
    Say("grown\r\n");
    return 0;
  }
  if (mode == L"allocationfailed") AllocationFailed(12345);
  if (mode == L"advice") {
    g_outOfMemoryAdvice = "Close other programs";
    AllocationFailed(0);
  }
  if (mode == L"exitnow") {
    atexit(SayAtExit);
    ExitNow(42);
  }
  if (mode == L"return") {
    // The counterpart of exitnow: a normal end runs the clean-up.
    atexit(SayAtExit);
    return 7;
  }
  return 3;
}
