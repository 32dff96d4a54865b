// The machine's own host of the run.
#include "host.h"

#include <stdio.h>
#include <wchar.h>

#include "sg_process.h"

namespace {

// A start that the system refuses is tried once more: the mailer never ran,
// so it cannot send twice, and a start refused under load or while the
// mailer's file is being replaced often succeeds a moment later. A mailer
// that ended with a loader status is not started again: it may have sent.
constexpr int kStartAttempts = 2;
// Long enough for another run to finish the mailer run of a file, or a short
// run into the same move folder; short enough that a nightly task that meets
// a run that hangs, or a lock that another program squats, still ends.
constexpr uint32_t kLockWaitBoundSeconds = 120;
// Read by the tests alone, which cannot wait two minutes per case: a number
// of seconds below the bound shortens it. It can only shorten the wait.
const wchar_t kTestBoundVariable[] = L"SG_TEST_LOCK_WAIT_SECONDS";

class MachineHost : public RunHost {
 public:
  // Starts the mailer directly, never through the command interpreter,
  // which would expand percent signs and act on &, ^ and the like in file
  // names: the mailer receives exactly the composed command line. It
  // shares Spindrel's console and standard handles.
  bool RunMailer(const String& mailer, const String& command, uint32_t& exitStatus,
                 uint32_t& error) override {
    fflush(nullptr);
    return RunProgramAndWait(mailer, command, kStartAttempts, exitStatus, error);
  }
  uint32_t PollKey() override { return ::PollKey(); }
  void DiscardPendingInput() override { ::DiscardPendingInput(); }
  bool WaitForLock(MachineLock& lock, uint32_t ms, uint32_t& error) override {
    return lock.Wait(ms, error);
  }
  uint32_t LockWaitBoundSeconds() override {
    if (bound_ == 0) {
      bound_ = kLockWaitBoundSeconds;
      String value;
      uint32_t error = 0;
      if (ReadEnvironmentValue(kTestBoundVariable, value, error) && !value.IsEmpty()) {
        wchar_t* end = nullptr;
        const unsigned long shorter = wcstoul(value.TextW(), &end, 10);
        if (*end == 0 && shorter > 0 && shorter < bound_) bound_ = static_cast<uint32_t>(shorter);
      }
    }
    return bound_;
  }

 private:
  uint32_t bound_ = 0;
};

}  // namespace

RunHost& SystemHost() {
  static MachineHost host;
  return host;
}
