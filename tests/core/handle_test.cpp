// ScopedHandle's ownership rules, and the traits of each kind of system
// handle: which values mean "no handle" and that closing really closes.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "sg_handle.h"
#include "sg_test_support.h"
#include "sg_win.h"

namespace {

// Traits over plain numbers that record every close: negative numbers are
// "no handle", -1 the value an empty owner holds.
std::vector<int> g_closed;
struct RecordingTraits {
  using Handle = int;
  static Handle Invalid() { return -1; }
  static bool IsValid(Handle h) { return h >= 0; }
  static void Close(Handle h) { g_closed.push_back(h); }
};
using Owner = ScopedHandle<RecordingTraits>;

}  // namespace

TEST(ScopedHandle, ClosesExactlyWhatItOwnsOnce) {
  struct Case {
    const char* name;
    std::function<void()> steps;
    std::vector<int> closed;   // in the order of closing
  };
  const Case cases[] = {
      {"the end of the scope closes", [] { Owner h(3); }, {3}},
      {"an empty owner closes nothing", [] { Owner h; }, {}},
      {"a value that means no handle is never closed", [] { Owner h(-5); }, {}},
      {"Reset closes the old handle", [] { Owner h(1); h.Reset(2); }, {1, 2}},
      {"Reset to the handle held keeps it", [] { Owner h(1); h.Reset(1); }, {1}},
      {"Reset without a handle empties the owner", [] {
         Owner h(1);
         h.Reset();
         EXPECT_FALSE(h.IsValid());
       }, {1}},
      {"Take hands the handle over", [] {
         Owner h(1);
         EXPECT_EQ(h.Take(), 1);
         EXPECT_EQ(h.Get(), -1);
       }, {}},
      {"a move hands the handle on", [] {
         Owner h(1);
         Owner g(std::move(h));
         EXPECT_EQ(g.Get(), 1);
       }, {1}},
      {"a move assignment closes the target's handle first", [] {
         Owner h(1);
         Owner g(2);
         g = std::move(h);
         EXPECT_EQ(g.Get(), 1);
       }, {2, 1}},
      {"a move assignment to itself keeps the handle", [] {
         Owner h(1);
         Owner& same = h;
         h = std::move(same);
         EXPECT_EQ(h.Get(), 1);
       }, {1}},
      {"Receive closes what is held before it is filled", [] {
         Owner h(1);
         *h.Receive() = 2;
         EXPECT_EQ(h.Get(), 2);
       }, {1, 2}},
      {"Close twice closes once", [] {
         Owner h(1);
         h.Close();
         h.Close();
         EXPECT_FALSE(h);
       }, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_closed.clear();
    c.steps();
    EXPECT_EQ(g_closed, c.closed);
  }
}

TEST(ScopedHandle, TraitsNameEveryNoHandleValue) {
  // The system reports failure with null or with INVALID_HANDLE_VALUE,
  // depending on the call; neither may ever be closed.
  struct Case {
    const char* kind;
    bool (*isValid)(void*);
    void* empty;   // what an empty owner holds
    bool invalidHandleValueIsValid;
  };
  const Case cases[] = {
      {"kernel", [](void* h) { return KernelHandleTraits::IsValid(h); }, KernelHandleTraits::Invalid(),
       false},
      {"find", [](void* h) { return FindHandleTraits::IsValid(h); }, FindHandleTraits::Invalid(), false},
      // Registry keys and local buffers are never INVALID_HANDLE_VALUE; for
      // a key that value is a root like HKEY_CLASSES_ROOT.
      {"registry key", [](void* h) { return RegKeyTraits::IsValid(static_cast<HKEY>(h)); },
       RegKeyTraits::Invalid(), true},
      {"local buffer", [](void* h) { return LocalBufferTraits::IsValid(h); }, LocalBufferTraits::Invalid(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_FALSE(c.isValid(nullptr));
    EXPECT_FALSE(c.isValid(c.empty));
    EXPECT_EQ(c.isValid(INVALID_HANDLE_VALUE), c.invalidHandleValueIsValid);
  }
  EXPECT_EQ(InvalidHandleValue(), INVALID_HANDLE_VALUE);
}

TEST(ScopedHandle, EachKindIsReallyClosed) {
  TempDir dir;
  const std::wstring file = dir / L"held.txt";
  ASSERT_TRUE(WriteFileBytes(file, "x"));
  auto openAlone = [&] {
    return CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  };

  // A file held without sharing cannot be opened again until its owner
  // has closed it.
  {
    ScopedKernelHandle held(openAlone());
    ASSERT_TRUE(held);
    HANDLE second = openAlone();
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  HANDLE again = openAlone();
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);

  // A search handle and a registry key no longer answer once closed.
  WIN32_FIND_DATAW data;
  HANDLE search;
  {
    ScopedFindHandle owner(FindFirstFileW((dir / L"*").c_str(), &data));
    ASSERT_TRUE(owner);
    search = owner.Get();
  }
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  HKEY key;
  {
    ScopedRegKey owner;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, owner.Receive()),
              ERROR_SUCCESS);
    key = owner.Get();
    EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
  }
  EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_HANDLE);

  // A buffer handed over with Take is freed once, by its new owner (Wine's
  // heap checking in the full test run reports a second free).
  HLOCAL buffer;
  {
    ScopedLocalBuffer owner(LocalAlloc(LMEM_FIXED, 16));
    ASSERT_TRUE(owner);
    buffer = owner.Take();
  }
  EXPECT_EQ(LocalFree(buffer), nullptr);
}
