// Locks that every process of the machine agrees on.
#pragma once
#include "sg_fileid.h"
#include "sg_handle.h"
#include "sg_string.h"

// A lock that every process of the machine agrees on: a named mutex in the
// Global\ namespace. The system gives it up when its owner ends in any way,
// so a process that was killed never blocks a later one.
class MachineLock {
 public:
  MachineLock() = default;
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;
  ~MachineLock() { Release(); }

  // Takes the lock of this name without waiting. True when it is this
  // process's now; false when another process holds it (ERROR_BUSY), or
  // holds it under another account, which this one may not wait on
  // (ERROR_ACCESS_DENIED). An account that may not make a lock for the
  // whole machine gets one for its session; where no lock can be made at
  // all, the answer is true (no wait for ever).
  bool TryTake(const String& name, uint32_t& error);
  // Waits up to ms milliseconds for the lock named in the last TryTake.
  // True when it is this process's now; false with ERROR_TIMEOUT when the
  // other process still holds it, or with the system's reason for a wait
  // that failed.
  bool Wait(uint32_t ms, uint32_t& error);
  // Gives the lock up; it is gone once no process refers to it.
  void Release();
  bool Held() const { return held_; }

 private:
  String name_;
  ScopedKernelHandle handle_;
  bool held_ = false;
};

// The name of the machine-wide lock of one file or folder:
// "Global\<owner>-<kind>-<serial><volume key>-<index>" in hexadecimal
// digits (the index in its full width). The owner is the name of the
// program that hands files over, so that two programs built on the core
// never share a lock by accident.
String IdentityLockName(const wchar_t* owner, const wchar_t* kind, const FileId& id);
