// Failure lines of the run over the files, and the Esc key that ends a run.
#include "report.h"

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

bool AbortedByUser() {
  if (PollKey() != kEscape) return false;
  WriteBytesA("Aborted by the user.", 20);
  return true;
}

bool WaitForLockOrEscape(MachineLock& lock, uint32_t sliceMs) {
  while (!lock.Wait(sliceMs)) {
    if (AbortedByUser()) return false;
  }
  return true;
}
