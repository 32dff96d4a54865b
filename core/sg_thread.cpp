// The bounded lock wait.
#include "sg_thread.h"

#include "sg_latebind.h"

namespace {

// The wait ends once this many milliseconds or more have passed since the
// first try; between tries the thread sleeps for the shortest pause.
constexpr DWORD kLockWaitMs = 5;
constexpr DWORD kLockPauseMs = 1;

}  // namespace

bool TryLockFor(CRITICAL_SECTION* section) {
  if (p_TryEnterCriticalSection == nullptr || section == nullptr) return false;
  DWORD start = GetTickCount();
  for (;;) {
    if (p_TryEnterCriticalSection(section)) return true;
    // Unsigned difference: the elapsed time, also across the wrap of the
    // tick count.
    if (GetTickCount() - start >= kLockWaitMs) return false;
    Sleep(kLockPauseMs);
  }
}
