// The registry of low-memory handlers.
//
// Parts of the core library that keep caches register a LowMemoryHandler.
// When an allocation fails, ReleaseAll (declared with the fatal path in
// sg_fatal.h) asks every registered handler, in the order of registration, to
// drop what it can spare; ForgetAll empties the registry on the final failure
// path. The registry is created on first use and guarded by its own critical
// section; once the program's static clean-up has destroyed it, every
// operation does nothing and ReleaseAll answers false.
#pragma once
#include <stdint.h>

#include "sg_fatal.h"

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

// Figures of the registry, for tests and diagnostics: the number of handlers,
// the number of buckets of its table (0 before the first registration and
// after ForgetAll), and the number of ReleaseAll calls so far.
int LowMemoryHandlerCount();
int LowMemoryBucketCount();
int32_t ReleaseAllCallCount();
