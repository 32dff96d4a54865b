// The one way to stop: fatal errors, the out-of-memory report, and the
// reallocation routines that retry while low-memory handlers free memory.
//
// Everything in the core library reaches FatalError, so this file is always
// linked; it also replaces the global allocation operators, which is how the
// out-of-memory handler learns the requested size (the standard new_handler
// is called without it).
#include "sg_fatal.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "sg_codepage.h"
#include "sg_stdout.h"
#include "sg_win.h"

NarrowFatalHandler g_narrowFatalHandler = NarrowConsoleFatalHandler;
WideFatalHandler g_wideFatalHandler = WideConsoleFatalHandler;
const char* g_outOfMemoryAdvice = "Make sure the hard drive is not full.";
ReleaseMemoryHook g_releaseMemoryHook = nullptr;
ForgetMemoryHook g_forgetMemoryHook = nullptr;

namespace {

// Set by the first fatal error: a fatal error raised while one is being
// reported (memory exhaustion while printing, a handler that fails) ends the
// process without printing anything more.
volatile bool g_fatalInProgress = false;

constexpr uint32_t kFatalExitCode = 0xFFFFFFFFu;   // -1
constexpr int kFormatBufferUnits = 16384;
constexpr int kReportBufferBytes = 2048;
constexpr int kStackWords = 80;
constexpr int kReallocAttempts = 100;

// Plain buffers: a fatal report must be composable with the heap exhausted,
// and the first fatal error never returns, so one buffer each suffices.
char g_formatBuffer[kFormatBufferUnits];
wchar_t g_formatBufferW[kFormatBufferUnits];
// A wide message for a narrow handler, in the ANSI code page: room for every
// message that FatalErrorFormatW composes, at three bytes a character.
char g_narrowMessage[3 * kFormatBufferUnits + 1];

// The low-memory registry through its hooks; while none is installed there is
// nothing to release.
bool ReleaseMemory() { return g_releaseMemoryHook != nullptr && g_releaseMemoryHook(); }

void ForgetMemory() {
  if (g_forgetMemoryHook != nullptr) g_forgetMemoryHook();
}

bool EndsWithLineEnd(const char* message, size_t length) {
  return length > 0 && (message[length - 1] == '\r' || message[length - 1] == '\n');
}

}  // namespace

// ---------------------------------------------------------------------------
// The console handlers.

void NarrowConsoleFatalHandler(const char* message) {
  if (message == nullptr) message = "";
  WriteBytesA("\r\n", 2);
  WriteWrappedA(message);
  if (*message != '\0' && !EndsWithLineEnd(message, strlen(message))) WriteBytesA("\r\n", 2);
}

void WideConsoleFatalHandler(const wchar_t* message) {
  if (message == nullptr) message = L"";
  WriteTextW(L"\r\n", 2);
  WriteWrappedW(message);
  size_t length = wcslen(message);
  if (length > 0 && message[length - 1] != L'\r' && message[length - 1] != L'\n')
    WriteTextW(L"\r\n", 2);
}

// ---------------------------------------------------------------------------
// Fatal errors.

void ExitNow(uint32_t exitCode) {
  // ExitProcess, not exit(): static clean-up and exit handlers may block or
  // touch state that is already broken when a fatal error is reported.
  ExitProcess(exitCode);
  __builtin_unreachable();
}

void FatalError(const char* message) {
  if (!g_fatalInProgress) {
    g_fatalInProgress = true;
    if (g_narrowFatalHandler != nullptr) g_narrowFatalHandler(message);
  }
  ExitNow(kFatalExitCode);
}

void FatalErrorW(const wchar_t* message) {
  if (!g_fatalInProgress) {
    g_fatalInProgress = true;
    if (g_wideFatalHandler != nullptr) {
      g_wideFatalHandler(message);
    } else if (g_narrowFatalHandler != nullptr) {
      // Only a narrow handler: hand it the message in the ANSI code page,
      // with "?" for characters that the code page lacks. A message longer
      // than the buffer holds is cut before an ASCII character.
      int consumed = 0;
      int bytes = message != nullptr ? WideToAnsiPart(message, static_cast<int>(wcslen(message)), g_narrowMessage,
                                                      sizeof g_narrowMessage - 1, consumed)
                                     : 0;
      g_narrowMessage[bytes > 0 ? bytes : 0] = '\0';
      g_narrowFatalHandler(g_narrowMessage);
    }
  }
  ExitNow(kFatalExitCode);
}

void FatalErrorFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The C99 formatter of the mingw run-time: always terminates, and knows
  // the size_t and 64-bit length modifiers on every Windows version.
  __mingw_vsnprintf(g_formatBuffer, kFormatBufferUnits, format != nullptr ? format : "", args);
  va_end(args);
  g_formatBuffer[kFormatBufferUnits - 1] = '\0';
  FatalError(g_formatBuffer);
}

void FatalErrorFormatW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  // The platform's wide formatter, where "%s" takes wide text. It neither
  // terminates nor reports the length when the output is cut, so it gets one
  // unit less than the buffer and the last unit is the terminator.
  _vsnwprintf(g_formatBufferW, kFormatBufferUnits - 1, format != nullptr ? format : L"", args);
  va_end(args);
  g_formatBufferW[kFormatBufferUnits - 1] = L'\0';
  FatalErrorW(g_formatBufferW);
}

void InternalFatalError(const char* module, int32_t line) {
  FatalErrorFormat("Internal Fatal Error\r\nModule: %s\r\nLine: %d", module != nullptr ? module : "",
                   static_cast<int>(line));
}

// ---------------------------------------------------------------------------
// Out of memory.

namespace {

// Composes the report and ends the process. `stack` points at the two marker
// words in the caller's frame; the dump runs upwards from them through the
// frames of the callers (the stack grows downwards, so everything above the
// markers is live).
[[noreturn]] __attribute__((noinline)) void ReportOutOfMemoryFrom(size_t requested,
                                                                   const volatile uint32_t* stack) {
  // Hide where the pointer came from, so that the reads past the two markers
  // are plain reads of the live stack to the compiler as well.
  __asm__ volatile("" : "+r"(stack));
  char report[kReportBufferBytes];
  int used = __mingw_snprintf(report, sizeof report,
                              "%s.\r\nAdvice: %s\r\nRequested size = %zu (0x%08zX)\r\n\r\nStack contents:",
                              "Out Of Memory", g_outOfMemoryAdvice != nullptr ? g_outOfMemoryAdvice : "",
                              requested, requested);
  if (used < 0) used = 0;
  if (used > kReportBufferBytes - 1) used = kReportBufferBytes - 1;
  for (int i = 0; i < kStackWords && used < kReportBufferBytes - 1; ++i) {
    // A carriage return alone before every eighth word, a space otherwise.
    int n = __mingw_snprintf(report + used, sizeof report - used, "%c%08X", i % 8 == 0 ? '\r' : ' ',
                             static_cast<unsigned>(stack[i]));
    if (n < 0) break;
    used += n;
  }
  report[kReportBufferBytes - 1] = '\0';
  FatalError(report);
}

[[noreturn]] __attribute__((noinline)) void ReportOutOfMemory(size_t requested) {
  // The two marker words that start the stack dump. Their address escapes,
  // so this frame stays in place while the report is composed.
  volatile uint32_t markers[2];
  markers[0] = 0x11223344u;
  markers[1] = 0x55667788u;
  ReportOutOfMemoryFrom(requested, markers);
}

}  // namespace

int OutOfMemoryHandler(size_t requested) {
  if (ReleaseMemory()) return 1;
  ReportOutOfMemory(requested);
}

void AllocationFailed(size_t requested) {
  ForgetMemory();
  OutOfMemoryHandler(requested);
  // A handler registered after the registry was emptied freed memory, but no
  // caller is left to try again: report all the same.
  ReportOutOfMemory(requested);
}

void* ReallocWithRelease(void* block, size_t size) {
  // realloc with size 0 frees the block and answers null, which would read as
  // a failure here; every block keeps at least one byte.
  if (size == 0) size = 1;
  for (int attempt = 1;; ++attempt) {
    void* result = realloc(block, size);
    if (result != nullptr) return result;
    bool released = ReleaseMemory();
    if (!released || attempt >= kReallocAttempts) return nullptr;
  }
}

void* ReallocOrFail(void* block, size_t size) {
  if (size == 0) size = 1;
  for (int attempt = 1;; ++attempt) {
    void* result = realloc(block, size);
    if (result != nullptr) return result;
    if (attempt >= kReallocAttempts) ForgetMemory();
    if (OutOfMemoryHandler(size) != 1 || attempt >= kReallocAttempts) AllocationFailed(size);
  }
}

// ---------------------------------------------------------------------------
// The allocation operators. A failed allocation asks the out-of-memory
// handler, which answers 1 when low-memory handlers freed memory (try again)
// and otherwise reports and ends the process; so these never answer null and
// never throw. Blocks come from malloc, which the run-time's own operator
// delete releases with free.

namespace {

void* AllocateOrReport(size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    void* result = malloc(size);
    if (result != nullptr) return result;
    if (OutOfMemoryHandler(size) != 1) AllocationFailed(size);
  }
}

// For the allocation forms that are not replaced here (the aligned ones),
// which call the standard handler without a size.
void StandardNewHandler() {
  if (OutOfMemoryHandler(0) != 1) AllocationFailed(0);
}

struct InstallNewHandler {
  InstallNewHandler() { std::set_new_handler(StandardNewHandler); }
} g_installNewHandler;

}  // namespace

void* operator new(size_t size) { return AllocateOrReport(size); }
void* operator new[](size_t size) { return AllocateOrReport(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateOrReport(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateOrReport(size); }
