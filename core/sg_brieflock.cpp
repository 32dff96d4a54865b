// Waiting out brief locks.
#include "sg_brieflock.h"

#include "sg_win.h"

bool IsBriefLockError(uint32_t error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool BriefLockRetry::WaitToRetry(uint32_t error) {
  if (!IsBriefLockError(error)) return false;
  const uint32_t next = (step_ + 1) * kStepMs;
  if (waited_ + next > kBoundMs) return false;
  ++step_;
  waited_ += next;
  Sleep(next);
  return true;
}
