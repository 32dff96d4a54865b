// Machine-wide locks: named mutexes.
#include "sg_machinelock.h"

#include <wchar.h>

#include "sg_win.h"

namespace {

const wchar_t* handOverOwner = L"sg";

}  // namespace

void SetHandOverOwner(const wchar_t* name) { handOverOwner = name; }

const wchar_t* HandOverOwner() { return handOverOwner; }

String IdentityLockName(const wchar_t* kind, const FileId& id) {
  String name;
  name.FormatW(L"Global\\%s-%s-", handOverOwner, kind);
  AppendIdHex(name, id, L"-");
  return name;
}

namespace {

// Opens the mutex of this name, or makes it owned by this thread from the
// start: a lock that no process had needs no wait to be taken. made tells
// which; on failure the last-error value is the system's reason.
HANDLE OpenOrMakeOwned(const wchar_t* name, bool& made) {
  SetLastError(0);
  HANDLE handle = CreateMutexW(nullptr, TRUE, name);
  made = handle != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
  return handle;
}

}  // namespace

bool MachineLock::TryTake(const String& name) {
  Release();
  name_ = name;
  bool made = false;
  handle_.Reset(OpenOrMakeOwned(name.TextW(), made));
  if (!handle_) {
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED) {
      // No lock can be made at all: going on without one is better than
      // waiting for ever.
      held_ = true;
      return true;
    }
    ScopedKernelHandle existing(OpenMutexW(SYNCHRONIZE, FALSE, name.TextW()));
    if (existing || GetLastError() != ERROR_FILE_NOT_FOUND) {
      // The lock exists and belongs to another account, which this one may
      // not wait on: it counts as held until it can be made here.
      return false;
    }
    // This account may not make locks for the whole machine: one for its
    // session is the best there is.
    String local(name);
    if (wcsncmp(local.TextW(), L"Global\\", 7) == 0)
      local.ReplaceW(0, 6, L"Local", 5);
    handle_.Reset(OpenOrMakeOwned(local.TextW(), made));
    if (!handle_) {
      held_ = true;
      return true;
    }
  }
  if (made) {
    held_ = true;
    return true;
  }
  DWORD waited = WaitForSingleObject(handle_.Get(), 0);
  // An abandoned lock was held by a process that ended without giving it
  // up: it is this process's now.
  held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  return held_;
}

bool MachineLock::Wait(uint32_t ms) {
  if (held_) return true;
  if (!handle_) {
    Sleep(ms);
    String name(name_);
    return TryTake(name);
  }
  DWORD waited = WaitForSingleObject(handle_.Get(), ms);
  held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  return held_;
}

void MachineLock::Release() {
  if (held_ && handle_) ReleaseMutex(handle_.Get());
  held_ = false;
  handle_.Close();
}

