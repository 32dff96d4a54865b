// Failure lines of the run over the files, and the Esc key that ends a run.
#include "report.h"

#include <wchar.h>

void ReportFailure(const wchar_t* tag, const String& path, const String& reason, bool quiet) {
  String line;
  if (quiet) {
    line.AssignListW(tag, L": \"", path.TextW(), L"\": ", reason.TextW(), L"\r\n\r\n", nullptr);
  } else {
    line.AssignListW(tag, L": ", reason.TextW(), L"\r\n\r\n", nullptr);
  }
  WriteTextW(line.TextW(), line.CountW());
}

namespace {

constexpr uint32_t kEscape = 27;

}  // namespace

bool AbortedByUser(RunHost& host) {
  if (host.PollKey() != kEscape) return false;
  WriteBytesA("Aborted by the user.", 20);
  return true;
}

String LockWaitBoundText(RunHost& host) {
  const uint32_t seconds = host.LockWaitBoundSeconds();
  const bool minutes = seconds % 60 == 0;
  const uint32_t count = minutes ? seconds / 60 : seconds;
  String text;
  text.FormatW(L"%u %s%s", count, minutes ? L"minute" : L"second", count == 1 ? L"" : L"s");
  return text;
}

LockWait WaitForLockOrEscape(RunHost& host, MachineLock& lock, const String& notice,
                             uint32_t sliceMs) {
  WriteFormatW(L"%s\r\nThis run waits at most %s; Esc ends the wait sooner.\r\n\r\n",
               notice.TextW(), LockWaitBoundText(host).TextW());
  // Counted in slices rather than read from a clock: each wait lasts its
  // whole slice unless the lock comes free, so the wait never ends early,
  // and the last slice is cut to what is left of the bound.
  // A wait that failed counts as a slice waited: the lock stays the other
  // run's, and the bound still ends the wait.
  for (uint32_t left = host.LockWaitBoundSeconds() * 1000; left > 0;) {
    const uint32_t slice = left < sliceMs ? left : sliceMs;
    uint32_t error = 0;
    if (host.WaitForLock(lock, slice, error)) return LockWait::kTaken;
    left -= slice;
    if (AbortedByUser(host)) return LockWait::kAborted;
  }
  return LockWait::kTimedOut;
}
