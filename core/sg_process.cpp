// Starting another program and waiting for it to end.
#include "sg_process.h"

#include "sg_handle.h"
#include "sg_string.h"
#include "sg_win.h"

namespace {

// Long enough for a program that is being replaced or a system under load
// to settle; short enough not to matter beside a mailer run.
constexpr DWORD kRetryPauseMs = 250;

// Exit statuses with which the loader ends a process whose imports or
// image it could not prepare, with the system error code that stands for
// each.
struct LoaderStatus {
  DWORD status;
  DWORD error;
};
constexpr LoaderStatus kLoaderStatuses[] = {
    {0xC0000135u, ERROR_MOD_NOT_FOUND},     // a DLL was not found
    {0xC0000139u, ERROR_PROC_NOT_FOUND},    // an entry point was not found
    {0xC0000138u, ERROR_INVALID_ORDINAL},   // an ordinal was not found
    {0xC0000142u, ERROR_DLL_INIT_FAILED},   // a DLL's start-up failed
    {0xC000007Bu, ERROR_BAD_EXE_FORMAT},    // an image of the wrong kind
};

// The first status of the severity "error", and the first of the small
// negative numbers that a program returns by its own choice (-256 to -1).
constexpr uint32_t kFirstErrorStatus = 0xC0000000u;
constexpr uint32_t kFirstOwnNegativeCode = 0xFFFFFF00u;

// The error code of a loader status; 0 for any other exit status.
DWORD LoaderFailure(DWORD exitStatus) {
  for (const LoaderStatus& known : kLoaderStatuses) {
    if (known.status == exitStatus) return known.error;
  }
  return 0;
}

}  // namespace

bool IsExceptionStatus(uint32_t exitStatus) {
  return exitStatus >= kFirstErrorStatus && exitStatus < kFirstOwnNegativeCode;
}

bool RunProgramAndWait(const String& program, const String& commandLine, int attempts,
                       uint32_t& exitStatus, uint32_t& error) {
  exitStatus = 0;
  if (commandLine.CountW() > kMaxCommandLineChars) {
    error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  error = ERROR_INVALID_PARAMETER;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) Sleep(kRetryPauseMs);
    String line(commandLine);   // CreateProcessW may write into its command line
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(program.TextW(), line.BufferW(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &started)) {
      DWORD refused = GetLastError();
      error = refused;
      continue;
    }
    ScopedKernelHandle thread(started.hThread);
    ScopedKernelHandle process(started.hProcess);
    WaitForSingleObject(process.Get(), INFINITE);
    DWORD status = 0;
    if (GetExitCodeProcess(process.Get(), &status)) {
      DWORD failed = LoaderFailure(status);
      if (failed != 0) {
        // The process existed: whether any of its code ran is unknown.
        error = failed;
        return false;
      }
      exitStatus = status;
    }
    error = 0;
    return true;
  }
  return false;
}
