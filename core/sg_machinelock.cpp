// Machine-wide locks: named mutexes.
#include "sg_machinelock.h"

#include <wchar.h>

#include "sg_win.h"

String IdentityLockName(const wchar_t* owner, const wchar_t* kind, const FileId& id) {
  String name;
  name.FormatW(L"Global\\%s-%s-", owner, kind);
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

bool MachineLock::TryTake(const String& name, uint32_t& error) {
  Release();
  name_ = name;
  error = 0;
  bool made = false;
  handle_.Reset(OpenOrMakeOwned(name.TextW(), made));
  if (!handle_) {
    if (GetLastError() != ERROR_ACCESS_DENIED) {
      // No lock can be made at all: going on without one is better than
      // waiting for ever.
      held_ = true;
      return true;
    }
    ScopedKernelHandle existing(OpenMutexW(SYNCHRONIZE, FALSE, name.TextW()));
    if (existing || GetLastError() != ERROR_FILE_NOT_FOUND) {
      // The lock exists and belongs to another account, which this one may
      // not wait on: it counts as held until it can be made here.
      error = ERROR_ACCESS_DENIED;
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
  if (Wait(0, error)) return true;
  if (error == ERROR_TIMEOUT) error = ERROR_BUSY;   // another process holds it
  return false;
}

bool MachineLock::Wait(uint32_t ms, uint32_t& error) {
  error = 0;
  if (held_) return true;
  if (!handle_) {
    // Held under another account: looked at again after the wait.
    Sleep(ms);
    String name(name_);
    if (TryTake(name, error)) return true;
    if (error == ERROR_ACCESS_DENIED) error = ERROR_TIMEOUT;
    return false;
  }
  const DWORD waited = WaitForSingleObject(handle_.Get(), ms);
  // An abandoned lock was held by a process that ended without giving it
  // up: it is this process's now.
  held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  if (!held_) error = waited == WAIT_TIMEOUT ? static_cast<DWORD>(ERROR_TIMEOUT) : GetLastError();
  return held_;
}

void MachineLock::Release() {
  if (held_ && handle_) ReleaseMutex(handle_.Get());
  held_ = false;
  handle_.Close();
}

