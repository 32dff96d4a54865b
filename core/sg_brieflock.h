// Brief locks: a scanner, an indexer or a helper that a program leaves
// running opens a file for a moment without sharing it. One policy waits
// them out, for every open and rename of a hand-over, within one bound per
// file.
#pragma once
#include <stdint.h>

// True for the system's reasons that another program has the file open in
// a way that excludes this one, or holds a lock on a range of it
// (ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION).
bool IsBriefLockError(uint32_t error);

// The waits for brief locks that one file is allowed in all: after a
// failure of that kind the caller tries again once the backoff has passed,
// each wait a step longer than the one before (25 ms, 50 ms, 75 ms, ...),
// until the waits add up to the bound (about two seconds). Shared by every
// step of one file's hand-over, so that a file held longer than that is
// named as soon as the bound is spent, whichever step meets the lock.
// See docs/platform.md.
class BriefLockRetry {
 public:
  BriefLockRetry() = default;
  BriefLockRetry(const BriefLockRetry&) = delete;
  BriefLockRetry& operator=(const BriefLockRetry&) = delete;

  // After a failure with error: when it is a brief lock and the bound is
  // not spent, waits the next step and answers true (try again); otherwise
  // answers false at once.
  bool WaitToRetry(uint32_t error);
  // The milliseconds waited so far.
  uint32_t Waited() const { return waited_; }

  static constexpr uint32_t kStepMs = 25;
  static constexpr uint32_t kBoundMs = 1950;   // 25 ms * (1 + 2 + ... + 12)

 private:
  uint32_t waited_ = 0;
  uint32_t step_ = 0;
};
