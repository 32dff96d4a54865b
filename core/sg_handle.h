// One owner for every system handle of the core: a scoped handle with traits.
// The handle types are spelled as the platform's own (HANDLE is void*, HKEY
// is HKEY__*), so this header needs no <windows.h>; the closing calls live in
// sg_handle.cpp.
#pragma once
#include <stdint.h>

struct HKEY__;

// The value of INVALID_HANDLE_VALUE.
inline void* InvalidHandleValue() { return reinterpret_cast<void*>(static_cast<intptr_t>(-1)); }

// Owns one handle and closes it when it goes out of scope, unless it was
// handed on with Take(). Traits name the handle's type, the values that mean
// "no handle" and how to close one:
//   using Handle = ...;
//   static Handle Invalid();            the value an empty owner holds
//   static bool IsValid(Handle h);      false for every "no handle" value
//   static void Close(Handle h);        called only for a valid handle
template <typename Traits>
class ScopedHandle {
 public:
  using Handle = typename Traits::Handle;

  ScopedHandle() : handle_(Traits::Invalid()) {}
  explicit ScopedHandle(Handle h) : handle_(h) {}
  ~ScopedHandle() { Close(); }

  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Take()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) Reset(other.Take());
    return *this;
  }

  Handle Get() const { return handle_; }
  bool IsValid() const { return Traits::IsValid(handle_); }
  explicit operator bool() const { return IsValid(); }

  // Closes the handle held (if any) and takes h in its place.
  void Reset(Handle h = Traits::Invalid()) {
    if (h == handle_) return;
    Close();
    handle_ = h;
  }
  // Hands the handle over to the caller, who closes it from now on.
  Handle Take() {
    Handle h = handle_;
    handle_ = Traits::Invalid();
    return h;
  }
  // Closes the handle held, if any; the owner is then empty.
  void Close() {
    if (Traits::IsValid(handle_)) Traits::Close(handle_);
    handle_ = Traits::Invalid();
  }
  // For calls that return a handle through a pointer: closes what is held
  // first, so that nothing leaks when the call fills it.
  Handle* Receive() {
    Close();
    return &handle_;
  }

 private:
  Handle handle_;
};

// Kernel handles: files, processes, threads, events. CreateFileW reports
// failure with INVALID_HANDLE_VALUE and most other calls with nullptr; both
// mean "no handle" here, so neither is ever closed.
struct KernelHandleTraits {
  using Handle = void*;   // HANDLE
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr && h != InvalidHandleValue(); }
  static void Close(Handle h);   // CloseHandle
};

// Search handles of FindFirstFileW.
struct FindHandleTraits {
  using Handle = void*;   // HANDLE
  static Handle Invalid() { return InvalidHandleValue(); }
  static bool IsValid(Handle h) { return h != InvalidHandleValue() && h != nullptr; }
  static void Close(Handle h);   // FindClose
};

// Registry keys. The predefined roots (HKEY_LOCAL_MACHINE and the others) are
// never owned: closing them is harmless but pointless.
struct RegKeyTraits {
  using Handle = HKEY__*;   // HKEY
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h);   // RegCloseKey
};

// Buffers that a system call allocated with LocalAlloc for its caller
// (FormatMessageW with FORMAT_MESSAGE_ALLOCATE_BUFFER, for one).
struct LocalBufferTraits {
  using Handle = void*;   // HLOCAL
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h);   // LocalFree
};

using ScopedKernelHandle = ScopedHandle<KernelHandleTraits>;
using ScopedFindHandle = ScopedHandle<FindHandleTraits>;
using ScopedRegKey = ScopedHandle<RegKeyTraits>;
using ScopedLocalBuffer = ScopedHandle<LocalBufferTraits>;
