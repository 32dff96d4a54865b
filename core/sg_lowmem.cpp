// The registry of low-memory handlers: a table of handlers keyed by address,
// kept in registration order, under one critical section.
#include "sg_lowmem.h"

#include "sg_fatal.h"
#include "sg_hashtable.h"
#include "sg_thread.h"
#include "sg_win.h"

namespace {

// ReleaseAll asks the handlers at most this many times in the life of the
// process: memory exhaustion late in a long run is then reported at once.
constexpr int32_t kMaxReleaseCalls = 50000;
constexpr int kFirstBuckets = 626;

bool g_registryGone = false;

struct Registry {
  CRITICAL_SECTION lock;
  // Value true: registered. An entry removed while ReleaseAll walks the
  // table (a handler unregistering from inside Release) is only marked false
  // and deleted once the walk is over, so the walk never steps on a freed
  // entry.
  HashTable<bool, void*> handlers;
  int32_t releaseCalls = 0;
  int walking = 0;          // ReleaseAll walks in progress on the owning thread
  bool purgePending = false;
  bool forgetPending = false;

  Registry() { InitializeCriticalSection(&lock); }
  ~Registry() {
    handlers.Clear();
    DeleteCriticalSection(&lock);
    g_registryGone = true;
  }
};

// Created on first use; null once static clean-up has destroyed it.
Registry* TheRegistry() {
  if (g_registryGone) return nullptr;
  static Registry registry;
  return g_registryGone ? nullptr : &registry;
}

// Inserts a handler: 626 buckets for a table that has none, and after an
// insertion, ceil(count x 2.5) as the target when count > 4 x buckets.
void Register(HashTable<bool, void*>& set, void* handler) {
  if (!set.BucketCount()) set.InitBuckets(kFirstBuckets);
  set.SetAndGrow(handler, true);
}

void Purge(Registry& r) {
  if (r.walking) return;
  if (r.forgetPending) {
    // Handlers registered after the ForgetAll (inside the same walk) stay
    // registered, in a fresh table as after any ForgetAll.
    void* again[64];
    int count = 0;
    bool more = false;
    Position position;
    r.handlers.IterReset(position);
    while (bool* live = r.handlers.IterNext(position)) {
      if (!*live) continue;
      if (count < 64)
        again[count++] = *r.handlers.KeyAt(position);
      else
        more = true;
    }
    if (!more) {
      r.handlers.Clear();
      for (int i = 0; i < count; ++i) Register(r.handlers, again[i]);
    } else {
      // Too many to note down here: keep the table and drop the forgotten.
      r.handlers.IterReset(position);
      while (bool* live = r.handlers.IterNext(position))
        if (!*live) r.handlers.RemoveAt(position);
    }
  } else if (r.purgePending) {
    Position position;
    r.handlers.IterReset(position);
    while (bool* live = r.handlers.IterNext(position))
      if (!*live) r.handlers.RemoveAt(position);
  }
  r.forgetPending = false;
  r.purgePending = false;
}

// The fatal path's retries reach the registry through its hooks, filled at
// start-up by the object below (this file is linked whenever a program can
// register a handler) and again by every registration, which also covers a
// registration made by another static object before this one was built.
void InstallHooks() {
  g_releaseMemoryHook = ReleaseAll;
  g_forgetMemoryHook = ForgetAll;
}

struct HookInstaller {
  HookInstaller() { InstallHooks(); }
} g_hookInstaller;

int LockedFigure(int (*read)(Registry&)) {
  Registry* r = TheRegistry();
  if (!r) return 0;
  EnterCriticalSection(&r->lock);
  const int value = read(*r);
  LeaveCriticalSection(&r->lock);
  return value;
}

}  // namespace

void AddHandler(LowMemoryHandler* handler) {
  InstallHooks();
  Registry* r = TheRegistry();
  if (!r || !handler) return;
  EnterCriticalSection(&r->lock);
  Register(r->handlers, handler);
  LeaveCriticalSection(&r->lock);
}

void RemoveHandler(LowMemoryHandler* handler) {
  Registry* r = TheRegistry();
  if (!r || !handler) return;
  EnterCriticalSection(&r->lock);
  if (r->walking) {
    if (bool* live = r->handlers.Find(handler)) {
      *live = false;
      r->purgePending = true;
    }
  } else {
    r->handlers.Remove(handler);
  }
  LeaveCriticalSection(&r->lock);
}

bool ReleaseAll() {
  Registry* r = TheRegistry();
  if (!r) return false;
  // The counter stops at the cap instead of wrapping round to a value that
  // would ask the handlers again.
  if (r->releaseCalls > kMaxReleaseCalls) return false;
  if (++r->releaseCalls > kMaxReleaseCalls) return false;
  // Called when memory is short, possibly with another thread stuck in the
  // registry: a bounded wait, and nothing is asked without the lock.
  if (!TryLockFor(&r->lock)) return false;
  bool released = false;
  ++r->walking;
  // The core itself never throws, but the handlers are code of the program
  // that registered them, and any of them may. Whatever one throws ends the
  // walk here and goes no further: the walk runs inside a failed allocation
  // (an exception would leave the allocator's caller through a path that
  // reports nothing), and the lock must be released below.
  try {
    Position position;
    r->handlers.IterReset(position);
    while (bool* live = r->handlers.IterNext(position)) {
      if (!*live) continue;
      auto* handler = static_cast<LowMemoryHandler*>(*r->handlers.KeyAt(position));
      if (handler->Release()) released = true;
    }
  } catch (...) {
    // A handler that throws ends the walk; what was freed so far counts.
  }
  --r->walking;
  Purge(*r);
  LeaveCriticalSection(&r->lock);
  return released;
}

void ForgetAll() {
  Registry* r = TheRegistry();
  if (!r) return;
  if (!TryLockFor(&r->lock)) return;
  if (r->walking) {
    // Called from inside a handler: empty the set once the walk is over.
    Position position;
    r->handlers.IterReset(position);
    while (bool* live = r->handlers.IterNext(position)) *live = false;
    r->forgetPending = true;
  } else {
    r->handlers.Clear();
  }
  LeaveCriticalSection(&r->lock);
}

int LowMemoryHandlerCount() {
  return LockedFigure([](Registry& r) {
    int live = 0;
    Position position;
    r.handlers.IterReset(position);
    while (bool* value = r.handlers.IterNext(position))
      if (*value) ++live;
    return live;
  });
}

int LowMemoryBucketCount() {
  return LockedFigure([](Registry& r) { return r.forgetPending ? 0 : r.handlers.BucketCount(); });
}

int32_t ReleaseAllCallCount() {
  Registry* r = TheRegistry();
  return r ? r->releaseCalls : 0;
}
