// The one way to stop: fatal errors, and the out-of-memory machinery around
// the allocation retries.
#pragma once
#include <stddef.h>
#include <stdint.h>

using NarrowFatalHandler = void (*)(const char* message);
using WideFatalHandler = void (*)(const wchar_t* message);

// Handler slots; they start out holding the console handlers.
extern NarrowFatalHandler g_narrowFatalHandler;
extern WideFatalHandler g_wideFatalHandler;
extern const char* g_outOfMemoryAdvice;   // "Make sure the hard drive is not full."

void NarrowConsoleFatalHandler(const char* message);
void WideConsoleFatalHandler(const wchar_t* message);

[[noreturn]] void FatalError(const char* message);
[[noreturn]] void FatalErrorW(const wchar_t* message);
[[noreturn]] void FatalErrorFormat(const char* format, ...);
[[noreturn]] void FatalErrorFormatW(const wchar_t* format, ...);
[[noreturn]] void InternalFatalError(const char* module, int32_t line);
[[noreturn]] void ExitNow(uint32_t exitCode);

// Answers 1 when low-memory handlers freed memory and the allocation may be
// tried again; otherwise reports and ends the process.
int OutOfMemoryHandler(size_t requested);
void* ReallocWithRelease(void* block, size_t size);   // null on failure
void* ReallocOrFail(void* block, size_t size);        // never null
[[noreturn]] void AllocationFailed(size_t requested);

// The low-memory handler registry's two operations used here.
bool ReleaseAll();
void ForgetAll();
