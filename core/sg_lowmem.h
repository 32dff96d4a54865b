// The registry of low-memory handlers.
//
// Parts of the core library that keep caches register a LowMemoryHandler.
// When an allocation fails, the fatal path's retries call ReleaseAll, which
// asks every registered handler, in the order of registration, to drop what
// it can spare; ForgetAll empties the registry on the final failure path. The
// registry installs both in the fatal path's hooks (sg_fatal.h) at start-up. The registry is created on first use and guarded by its own critical
// section; once the program's static clean-up has destroyed it, every
// operation does nothing and ReleaseAll answers false.
#pragma once
#include <stdint.h>

class LowMemoryHandler {
 public:
  // Drops whatever memory the object can spare; true when it freed anything.
  virtual bool Release() = 0;

 protected:
  ~LowMemoryHandler() = default;
};

// Registers the handler (once, however often it is added). Waits for the
// registry's lock without limit.
void AddHandler(LowMemoryHandler* handler);
// Unregisters the handler. Waits for the registry's lock without limit. A
// handler may remove itself or others from inside Release (a removed handler
// is not asked again), or register others (which the running walk asks only
// when it has not yet passed their place). ForgetAll from inside Release
// forgets the handlers registered until then; handlers registered after it
// in the same walk stay registered.
void RemoveHandler(LowMemoryHandler* handler);

// Asks every registered handler to release memory, in the order of
// registration; true when any did. False while no handler is registered,
// when the lock cannot be had within about 5 ms, and from the 50,001st call
// of the process on.
bool ReleaseAll();
// Empties the registry (the next registration starts a fresh table). Does
// nothing when the lock cannot be had within about 5 ms.
void ForgetAll();

// Figures of the registry, for tests and diagnostics: the number of handlers,
// the number of buckets of its table (0 before the first registration and
// after ForgetAll), and the number of ReleaseAll calls so far.
int LowMemoryHandlerCount();
int LowMemoryBucketCount();
int32_t ReleaseAllCallCount();
