// Starting another program and waiting for it to end.
#include "sg_process.h"

#include "sg_handle.h"
#include "sg_string.h"
#include "sg_win.h"

namespace {

// Long enough for a program that is being replaced or a system under load
// to settle; short enough not to matter beside a mailer run.
constexpr DWORD kRetryPauseMs = 250;

}  // namespace

bool RunProgramAndWait(const String& program, const String& commandLine, int attempts,
                       uint32_t& error) {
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
    error = 0;
    return true;
  }
  return false;
}
