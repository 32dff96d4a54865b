// What the run over the files asks of the machine besides the files
// themselves: the mailer's start, the keyboard, and the time that waits for
// another run's lock take. The run reaches them through one RunHost, so that
// every outcome of a file can be tried in one process with a host of the
// test's own; SystemHost is the real one.
#pragma once
#include <stdint.h>

#include "sg_core.h"

class RunHost {
 public:
  virtual ~RunHost() = default;

  // Starts the mailer (its path as the program, command as its whole
  // command line) and waits for it to end. False, with the system's reason
  // in error, when it could not be started; else exitStatus is the
  // mailer's exit status.
  virtual bool RunMailer(const String& mailer, const String& command, uint32_t& exitStatus,
                         uint32_t& error) = 0;
  // The character of the key pressed since the keyboard was last looked
  // at, or 0 (see PollKey).
  virtual uint32_t PollKey() = 0;
  // Throws away what was typed and not read.
  virtual void DiscardPendingInput() = 0;
  // Waits at most ms for the lock that another run holds; true when it is
  // this run's now, else false with ERROR_TIMEOUT, or with the system's
  // reason for a wait that failed. The waits are the run's only clock: a
  // wait that comes back false has lasted ms.
  virtual bool WaitForLock(MachineLock& lock, uint32_t ms, uint32_t& error) = 0;
  // The longest wait for another run's lock, in seconds.
  virtual uint32_t LockWaitBoundSeconds() = 0;
};

// The machine's own: CreateProcessW, the console's input, the system's
// waits, and a bound of two minutes.
RunHost& SystemHost();
