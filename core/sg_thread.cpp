// The bounded lock wait.
#include "sg_thread.h"

#include "sg_latebind.h"

bool TryLockFor(CRITICAL_SECTION* section) {
  if (p_TryEnterCriticalSection == nullptr || section == nullptr) return false;
  DWORD start = GetTickCount();
  for (;;) {
    if (p_TryEnterCriticalSection(section)) return true;
    // Unsigned difference: the elapsed time, also across the wrap of the
    // tick count.
    if (GetTickCount() - start > 4) return false;
    Sleep(1);
  }
}
