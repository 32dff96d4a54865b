// The low-memory handler registry: registration, the walk of ReleaseAll,
// ForgetAll, the table's sizes; and, in child processes, real allocation
// failures with and without a handler that frees memory, the call cap, and
// the registry after static clean-up.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sg_lowmem.h"
#include "sg_test_support.h"
#include "sg_win.h"

namespace {

std::vector<int> g_order;

struct Recorder : LowMemoryHandler {
  int id = 0;
  bool answer = false;
  int calls = 0;
  std::function<void()> during;
  Recorder() = default;
  Recorder(int i, bool a) : id(i), answer(a) {}
  bool Release() override {
    ++calls;
    g_order.push_back(id);
    if (during) during();
    return answer;
  }
};

struct Thrower : LowMemoryHandler {
  bool Release() override {
    g_order.push_back(-1);
    throw std::runtime_error("no");
  }
};

// Each test starts with an empty registry.
class LowMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetAll();
    g_order.clear();
  }
  void TearDown() override { ForgetAll(); }
};

const wchar_t kDriver[] = L"lowmem_driver.exe";

DWORD WINAPI AskFromAnotherThread(void*) { return ReleaseAll() ? 1 : 0; }

std::string FirstLines(const std::string& out, int lines) {
  size_t pos = 0;
  for (int i = 0; i < lines && pos != std::string::npos; ++i) {
    pos = out.find("\r\n", pos);
    if (pos != std::string::npos) pos += 2;
  }
  return pos == std::string::npos ? out : out.substr(0, pos);
}

}  // namespace

TEST_F(LowMemory, NoHandlerMeansNothingReleased) {
  EXPECT_EQ(LowMemoryHandlerCount(), 0);
  EXPECT_EQ(LowMemoryBucketCount(), 0);
  EXPECT_FALSE(ReleaseAll());
}

TEST_F(LowMemory, HandlersAreAskedInRegistrationOrderOnceEach) {
  Recorder a(1, false), b(2, true), c(3, false);
  AddHandler(&c);
  AddHandler(&a);
  AddHandler(&b);
  AddHandler(&c);   // held once, keeps its first place
  EXPECT_EQ(LowMemoryHandlerCount(), 3);
  EXPECT_EQ(LowMemoryBucketCount(), 626);
  EXPECT_TRUE(ReleaseAll());
  EXPECT_EQ(g_order, (std::vector<int>{3, 1, 2}));

  RemoveHandler(&b);   // removing once removes it
  EXPECT_EQ(LowMemoryHandlerCount(), 2);
  g_order.clear();
  EXPECT_FALSE(ReleaseAll());   // nobody freed anything
  EXPECT_EQ(g_order, (std::vector<int>{3, 1}));
  RemoveHandler(&b);   // not registered: nothing happens
  RemoveHandler(nullptr);
  AddHandler(nullptr);
  EXPECT_EQ(LowMemoryHandlerCount(), 2);
}

TEST_F(LowMemory, ForgetAllEmptiesTheSetAndTheTableStartsAgain) {
  Recorder a(1, true);
  AddHandler(&a);
  ForgetAll();
  EXPECT_EQ(LowMemoryHandlerCount(), 0);
  EXPECT_EQ(LowMemoryBucketCount(), 0);
  EXPECT_FALSE(ReleaseAll());
  EXPECT_EQ(a.calls, 0);
  AddHandler(&a);
  EXPECT_EQ(LowMemoryBucketCount(), 626);
  EXPECT_TRUE(ReleaseAll());
}

TEST_F(LowMemory, TableGrowsWhenEntriesExceedFourTimesTheBuckets) {
  std::vector<Recorder> many(2505);
  for (int i = 0; i < 2504; ++i) AddHandler(&many[i]);
  EXPECT_EQ(LowMemoryBucketCount(), 626);   // 4 x 626 is not less than 2504
  AddHandler(&many[2504]);
  // ceil(2505 x 2.5) = 6263, made into (6263 + 1) x 1.25 buckets.
  EXPECT_EQ(LowMemoryBucketCount(), 7830);
  EXPECT_EQ(LowMemoryHandlerCount(), 2505);
  for (int i = 0; i < 2505; ++i) many[i].id = i;
  ReleaseAll();
  ASSERT_EQ(g_order.size(), 2505u);
  for (int i = 0; i < 2505; ++i) ASSERT_EQ(g_order[i], i);
}

TEST_F(LowMemory, AThrowingHandlerEndsTheWalkKeepingTheAnswerSoFar) {
  Recorder a(1, true), c(3, true);
  Thrower b;
  AddHandler(&a);
  AddHandler(&b);
  AddHandler(&c);
  EXPECT_TRUE(ReleaseAll());
  EXPECT_EQ(g_order, (std::vector<int>{1, -1}));
  EXPECT_EQ(c.calls, 0);

  ForgetAll();
  g_order.clear();
  AddHandler(&b);
  AddHandler(&a);
  EXPECT_FALSE(ReleaseAll());
  EXPECT_EQ(g_order, (std::vector<int>{-1}));
  // The lock was given back: registering still works.
  AddHandler(&c);
  EXPECT_EQ(LowMemoryHandlerCount(), 3);
}

TEST_F(LowMemory, HandlersMayChangeTheRegistryWhileBeingAsked) {
  Recorder a(1, false), b(2, true), c(3, false), d(4, false);
  // a removes itself and the next handler; c registers d; d forgets all.
  a.during = [&]() {
    RemoveHandler(&a);
    RemoveHandler(&b);
  };
  c.during = [&]() { AddHandler(&d); };
  AddHandler(&a);
  AddHandler(&b);
  AddHandler(&c);
  EXPECT_FALSE(ReleaseAll());   // b was removed before its turn
  EXPECT_EQ(g_order, (std::vector<int>{1, 3}));   // d, added by the last one, waits
  EXPECT_EQ(LowMemoryHandlerCount(), 2);   // c and d
  g_order.clear();
  c.during = nullptr;
  EXPECT_FALSE(ReleaseAll());
  EXPECT_EQ(g_order, (std::vector<int>{3, 4}));

  d.during = [&]() { ForgetAll(); };
  g_order.clear();
  EXPECT_FALSE(ReleaseAll());
  EXPECT_EQ(g_order, (std::vector<int>{3, 4}));
  EXPECT_EQ(LowMemoryHandlerCount(), 0);
  EXPECT_EQ(LowMemoryBucketCount(), 0);
  AddHandler(&a);
  EXPECT_EQ(LowMemoryBucketCount(), 626);
}

TEST_F(LowMemory, ARegistrationAfterForgetAllInsideAWalkStays) {
  Recorder a(1, false), b(2, true), c(3, false);
  // b forgets everyone, then registers itself again and a newcomer.
  b.during = [&]() {
    ForgetAll();
    AddHandler(&b);
    AddHandler(&c);
  };
  AddHandler(&a);
  AddHandler(&b);
  EXPECT_TRUE(ReleaseAll());
  EXPECT_EQ(g_order, (std::vector<int>{1, 2}));   // c, added by the last one, waits
  EXPECT_EQ(LowMemoryHandlerCount(), 2);
  EXPECT_EQ(LowMemoryBucketCount(), 626);
  b.during = nullptr;
  g_order.clear();
  EXPECT_TRUE(ReleaseAll());
  EXPECT_EQ(g_order, (std::vector<int>{2, 3}));   // a stays forgotten
}

TEST_F(LowMemory, AnotherThreadHoldingTheRegistryMakesReleaseAllGiveUp) {
  struct Shared {
    HANDLE entered;
    HANDLE leave;
    Recorder* blocker;
  };
  // The other thread is inside the registry (in a handler) while this one
  // asks: the bounded wait gives up and nothing is asked. The holder stays
  // inside until told to leave, so a wait without limit would return only
  // after the holder left (and then ask the handler a second time); that the
  // holder is still inside when ReleaseAll returns shows the wait gave up on
  // its own, however slowly the machine runs.
  Recorder blocker(9, false);
  Shared shared{CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr),
                &blocker};
  LONG inside = 0;
  blocker.during = [&]() {
    InterlockedIncrement(&inside);
    SetEvent(shared.entered);
    WaitForSingleObject(shared.leave, 60000);
    InterlockedDecrement(&inside);
  };
  AddHandler(&blocker);
  HANDLE thread = CreateThread(nullptr, 0, AskFromAnotherThread, nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(shared.entered, 10000), WAIT_OBJECT_0)
      << "the other thread never entered the handler";
  EXPECT_FALSE(ReleaseAll());
  EXPECT_EQ(InterlockedCompareExchange(&inside, 0, 0), 1)
      << "ReleaseAll returned only after the holder left";
  EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(blocker.calls, 1);
  SetEvent(shared.leave);
  EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0) << "the other thread did not end";
  CloseHandle(thread);
  CloseHandle(shared.entered);
  CloseHandle(shared.leave);
}

// ---------------------------------------------------------------------------
// Child processes.

// The driver reserves address space until a 16 MB block really cannot be
// allocated (the mapping limit of a 64-bit process, the address space itself
// of a 32-bit one); its handler releases every reservation on the first call.
// Exit code 3: no real failure could be caused; 4: the failure was real at the
// probe, but the first attempt right after it found room, so the handler was
// never needed. Both show nothing either way and are skips; a ReleaseAll call
// that does not reach the handler is not among them.
TEST(LowMemoryChild, AHandlerThatFreesMemoryLetsTheRetrySucceed) {
  std::string skipped;
  for (const wchar_t* mode : {L"release-realloc", L"release-new"}) {
    SCOPED_TRACE(Narrow(mode));
    ChildResult r = RunChild(BinPath(kDriver), mode);
    ASSERT_TRUE(r.started);
    if (r.exitCode == 3 || r.exitCode == 4) {
      skipped += Narrow(mode) + ": " + r.out;
      continue;
    }
    EXPECT_EQ(r.out, "allocated after 1 handler call(s)\r\n");
    EXPECT_EQ(r.exitCode, 0u);
  }
  if (!skipped.empty()) GTEST_SKIP() << "no real allocation failure shown: " << skipped;
}

TEST(LowMemoryChild, WithoutAHandlerTheOutOfMemoryReportFollows) {
  struct Case {
    const wchar_t* mode;
    const char* sizeLine;
  };
  const bool wide = sizeof(void*) == 8;
  const Case cases[] = {
      {L"exhausted-none", "Requested size = 16777216 (0x01000000)\r\n"},
      {L"impossible-none", wide ? "Requested size = 9223372036854775807 (0x7FFFFFFFFFFFFFFF)\r\n"
                                : "Requested size = 2147483647 (0x7FFFFFFF)\r\n"},
      {L"impossible-new", wide ? "Requested size = 9223372036854775807 (0x7FFFFFFFFFFFFFFF)\r\n"
                               : "Requested size = 2147483647 (0x7FFFFFFF)\r\n"},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.mode));
    ChildResult r = RunChild(BinPath(kDriver), c.mode);
    ASSERT_TRUE(r.started);
    if (r.exitCode == 3 || r.exitCode == 4) {
      // No mapping limit here, or the attempt after the probe found room.
      EXPECT_EQ(std::wstring(c.mode), L"exhausted-none") << r.out;
      skipped += Narrow(c.mode) + ": " + r.out;
      continue;
    }
    EXPECT_EQ(FirstLines(r.out, 4), std::string("\r\nOut Of Memory.\r\n") +
                                        "Advice: Make sure the hard drive is not full.\r\n" + c.sizeLine);
    EXPECT_NE(r.out.find("\r\n\r\nStack contents:\r11223344 55667788 "), std::string::npos) << r.out;
    EXPECT_EQ(r.exitCode, 0xFFFFFFFFu);
  }
  // The other rows were checked; say which one showed nothing.
  if (!skipped.empty()) GTEST_SKIP() << "no real allocation failure shown: " << skipped;
}

TEST(LowMemoryChild, AHandlerThatCannotHelpIsAskedUntilTheRetriesRunOut) {
  // Attempts 1 to 99 ask the handler, which claims success; before the last
  // attempt's report the registry is emptied, so it is not asked again.
  ChildResult r = RunChild(BinPath(kDriver), L"impossible-claiming");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.out.substr(0, 99), std::string(99, 'r'));
  EXPECT_EQ(r.out.compare(99, 18, "\r\nOut Of Memory.\r\n"), 0) << r.out;
  EXPECT_EQ(r.exitCode, 0xFFFFFFFFu);
}

TEST(LowMemoryChild, AfterFiftyThousandCallsHandlersAreNoLongerAsked) {
  ChildResult r = RunChild(BinPath(kDriver), L"call-cap");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(FirstLines(r.out, 3), "true 50000, calls 50000, then 0, count 50001\r\n\r\nOut Of Memory.\r\n");
  EXPECT_EQ(r.exitCode, 0xFFFFFFFFu);
}

TEST(LowMemoryChild, AfterStaticCleanUpTheRegistryIsGone) {
  ChildResult r = RunChild(BinPath(kDriver), L"static-cleanup");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.out,
            "before exit: ReleaseAll 1, calls 1\r\n"
            "after clean-up: ReleaseAll 0, calls 0, handlers 0\r\n");
  EXPECT_EQ(r.exitCode, 0u);
}
