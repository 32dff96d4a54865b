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
// Long enough for another run to finish the mailer run of a file, or a short
// run into the same move folder; short enough that a nightly task that meets
// a run that hangs, or a lock that another program squats, still ends.
constexpr uint32_t kLockWaitBoundSeconds = 120;
// Read by the tests alone, which cannot wait two minutes per case: a number
// of seconds below the bound shortens it. It can only shorten the wait.
const wchar_t kTestBoundVariable[] = L"SG_TEST_LOCK_WAIT_SECONDS";

uint32_t LockWaitBoundSeconds() {
  static uint32_t seconds = 0;
  if (seconds == 0) {
    seconds = kLockWaitBoundSeconds;
    String value;
    uint32_t error = 0;
    if (ReadEnvironmentValue(kTestBoundVariable, value, error) && !value.IsEmpty()) {
      wchar_t* end = nullptr;
      const unsigned long shorter = wcstoul(value.TextW(), &end, 10);
      if (*end == 0 && shorter > 0 && shorter < seconds) seconds = static_cast<uint32_t>(shorter);
    }
  }
  return seconds;
}

}  // namespace

bool AbortedByUser() {
  if (PollKey() != kEscape) return false;
  WriteBytesA("Aborted by the user.", 20);
  return true;
}

uint32_t LockWaitBoundMs() { return LockWaitBoundSeconds() * 1000; }

String LockWaitBoundText() {
  const uint32_t seconds = LockWaitBoundSeconds();
  const bool minutes = seconds % 60 == 0;
  const uint32_t count = minutes ? seconds / 60 : seconds;
  String text;
  text.FormatW(L"%u %s%s", count, minutes ? L"minute" : L"second", count == 1 ? L"" : L"s");
  return text;
}

LockWait WaitForLockOrEscape(MachineLock& lock, const String& notice, uint32_t sliceMs) {
  WriteFormatW(L"%s\r\nThis run waits at most %s; Esc ends the wait sooner.\r\n\r\n",
               notice.TextW(), LockWaitBoundText().TextW());
  // Counted in slices rather than read from a clock: each wait lasts its
  // whole slice unless the lock comes free, so the wait never ends early,
  // and the last slice is cut to what is left of the bound.
  for (uint32_t left = LockWaitBoundMs(); left > 0;) {
    const uint32_t slice = left < sliceMs ? left : sliceMs;
    if (lock.Wait(slice)) return LockWait::kTaken;
    left -= slice;
    if (AbortedByUser()) return LockWait::kAborted;
  }
  return LockWait::kTimedOut;
}
