// The one way to stop: fatal errors, and the out-of-memory machinery around
// the allocation retries. Reports are composed and written without the heap
// (sg_stdout), so they reach the user also when memory is exhausted.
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

// The low-memory handler registry's two operations, as hooks that the
// registry (sg_lowmem) fills when it is linked: ReleaseAll asks every handler
// to free memory and answers whether any did; ForgetAll empties the registry.
// The retries above ask the first; AllocationFailed, and ReallocOrFail before
// its last attempt, call the second. Empty hooks release nothing.
using ReleaseMemoryHook = bool (*)();
using ForgetMemoryHook = void (*)();
extern ReleaseMemoryHook g_releaseMemoryHook;
extern ForgetMemoryHook g_forgetMemoryHook;
