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
  // process's now; false when another process holds it. An account that may
  // not make a lock for the whole machine gets one for its session; where
  // no lock can be made at all, the answer is true (no wait for ever).
  bool TryTake(const String& name);
  // Waits up to ms milliseconds for the lock named in the last TryTake.
  // True when it is this process's now.
  bool Wait(uint32_t ms);
  // Gives the lock up; it is gone once no process refers to it.
  void Release();
  bool Held() const { return held_; }

 private:
  String name_;
  ScopedKernelHandle handle_;
  bool held_ = false;
};

// The name of the program that hands files over, which its machine-wide
// locks and its records of moves carry, so that two programs built on the
// core never share a lock or a record by accident. The program sets it once
// at start-up, before it makes a lock or a record; until then it is "sg".
void SetHandOverOwner(const wchar_t* name);
const wchar_t* HandOverOwner();

// The name of the machine-wide lock of one file or folder:
// "Global\<owner>-<kind>-<serial><volume key>-<index>" in hexadecimal
// digits (the index in its full width).
String IdentityLockName(const wchar_t* kind, const FileId& id);
