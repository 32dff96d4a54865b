// Fatal errors, the out-of-memory report and the reallocation routines.
// Paths that end the process run in fatal_driver.exe as a child, whose
// standard output is a pipe (the redirected case: nothing is folded).
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "sg_core.h"
#include "sg_test_support.h"

namespace {

constexpr DWORD kFatalExit = 0xFFFFFFFFu;

ChildResult RunDriver(const std::wstring& mode) {
  ChildResult r = RunChild(BinPath(L"fatal_driver.exe"), mode);
  EXPECT_TRUE(r.started) << Narrow(mode);
  EXPECT_FALSE(r.timedOut) << Narrow(mode);
  return r;
}

std::string LongWords() {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " ";
  return text + "end.";
}

TEST(FatalError, MessageBetweenEmptyLineAndLineEnd) {
  struct Case {
    const wchar_t* mode;
    std::string out;
  };
  const Case cases[] = {
      {L"specification", "\r\nThe file specification is missing.\r\n"},
      // A message that already ends a line gets no second line end.
      {L"crlf", "\r\nStopped here.\r\n"},
      {L"cr", "\r\nStopped here.\r"},
      {L"lf", "\r\nStopped here.\n"},
      {L"empty", "\r\n"},
      {L"null", "\r\n"},
      // Redirected output is never folded.
      {L"long", "\r\n" + LongWords() + "\r\n"},
      // Wide messages reach a file in the ANSI code page (1252), "?" for the rest.
      {L"wide", "\r\nCaf\xe9 ?? done\r\n"},
      {L"widecrlf", "\r\nWide line\r\n"},
      {L"wideempty", "\r\n"},
      // Without a wide handler the narrow one receives the converted text.
      {L"widetonarrow", "\r\nCaf\xe9 ? done\r\n"},
      {L"format", "\r\nVector<String>[7]\r\nmax_index = 3\r\n"},
      // Formatted messages are cut to 16,383 units.
      {L"formatlong", "\r\n" + std::string(10000, 'a') + std::string(6383, 'b') + "\r\n"},
      {L"formatw", "\r\nWide \xe9: 42\r\n"},
      {L"formatwlong", "\r\n" + std::string(10000, 'a') + std::string(6383, 'b') + "\r\n"},
      {L"internal", "\r\nInternal Fatal Error\r\nModule: sg_core\r\nLine: 1234\r\n"},
      {L"internalneg", "\r\nInternal Fatal Error\r\nModule: sg_thread\r\nLine: -5\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.mode));
    ChildResult r = RunDriver(c.mode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exitCode, kFatalExit);
    EXPECT_EQ(r.err, "");
  }
}

TEST(FatalError, SecondFatalInsideHandlerEndsSilently) {
  // The replaced handler prints the first message and raises another fatal
  // error, which must neither print nor recurse.
  ChildResult r = RunDriver(L"nested");
  EXPECT_EQ(r.out, "first fatal error\r\n");
  EXPECT_EQ(r.exitCode, kFatalExit);
}

TEST(FatalError, EmptySlotsStillEndWithMinusOne) {
  ChildResult r = RunDriver(L"noslots");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, kFatalExit);
}

TEST(ExitNow, SkipsExitHandlersAndStaticCleanUp) {
  ChildResult r = RunDriver(L"exitnow");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, 42u);
  // The same driver ending normally does run them, so the check above means
  // something.
  r = RunDriver(L"return");
  EXPECT_EQ(r.out, "exit handler ran\r\nstatic clean-up ran\r\n");
  EXPECT_EQ(r.exitCode, 7u);
}

// Checks the whole out-of-memory report: header, 80 stack words starting with
// the two markers, a lone CR before every eighth word, a space before the
// others, then the line end of the fatal handler.
void ExpectReport(const std::string& out, size_t requested, const std::string& advice) {
  char header[512];
  snprintf(header, sizeof header,
           "\r\nOut Of Memory.\r\nAdvice: %s\r\nRequested size = %llu (0x%08llX)\r\n\r\nStack contents:",
           advice.c_str(), static_cast<unsigned long long>(requested),
           static_cast<unsigned long long>(requested));
  std::string expectedHeader = header;
  ASSERT_EQ(out.substr(0, expectedHeader.size()), expectedHeader);
  std::string dump = out.substr(expectedHeader.size());
  ASSERT_EQ(dump.size(), 80u * 9 + 2) << dump;
  for (size_t i = 0; i < 80; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dump[i * 9], i % 8 == 0 ? '\r' : ' ');
    for (size_t k = 1; k <= 8; ++k) EXPECT_TRUE(strchr("0123456789ABCDEF", dump[i * 9 + k]) != nullptr);
  }
  EXPECT_EQ(dump.substr(0, 18), "\r11223344 55667788");
  EXPECT_EQ(dump.substr(80 * 9), "\r\n");
}

TEST(OutOfMemory, ImpossibleAllocationsReportAndEnd) {
  size_t impossible = static_cast<size_t>(-1) / 4 * 3;
  // The allocation operators (plain, array and the nothrow form) and the
  // container reallocation all end in the same report.
  for (const wchar_t* mode : {L"oom", L"oomarray", L"oomnothrow", L"reallocorfail"}) {
    SCOPED_TRACE(Narrow(mode));
    ChildResult r = RunDriver(mode);
    ExpectReport(r.out, impossible, "Make sure the hard drive is not full.");
    EXPECT_EQ(r.exitCode, kFatalExit);
  }
}

TEST(OutOfMemory, StringGrowthReportsTheRequestedCapacity) {
  struct Case {
    const wchar_t* mode;
    size_t capacity;
  } cases[] = {{L"stringgrowth", 0x80000300u}, {L"stringedit", 0x80000801u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.mode));
    ChildResult r = RunDriver(c.mode);
    ExpectReport(r.out, c.capacity, "Make sure the hard drive is not full.");
    EXPECT_EQ(r.exitCode, kFatalExit);
  }
}

TEST(OutOfMemory, SmallSizesShowEightHexDigitsAndTheAdviceText) {
  ChildResult r = RunDriver(L"allocationfailed");
  ExpectReport(r.out, 12345, "Make sure the hard drive is not full.");
  EXPECT_NE(r.out.find("Requested size = 12345 (0x00003039)\r\n"), std::string::npos);
  EXPECT_EQ(r.exitCode, kFatalExit);

  r = RunDriver(L"advice");
  ExpectReport(r.out, 0, "Close other programs");
  EXPECT_EQ(r.exitCode, kFatalExit);
}

TEST(OutOfMemory, RetriesWhileLowMemoryHandlersFreeMemory) {
  size_t impossible = static_cast<size_t>(-1) / 4 * 3;
  // The allocation operator tries again for as long as the registry asks its
  // handlers, which it does 50,000 times in the life of a process.
  ChildResult r = RunDriver(L"oomretry");
  const std::string counted = "released 50000 times\r\n";
  ASSERT_EQ(r.out.substr(0, counted.size()), counted);
  ExpectReport(r.out.substr(counted.size()), impossible, "Make sure the hard drive is not full.");
  EXPECT_EQ(r.exitCode, kFatalExit);
  // The container reallocation gives up after 100 attempts: 99 retries, then
  // the registry is emptied and the report follows.
  r = RunDriver(L"reallocorfailretry");
  const std::string counted99 = "released 99 times\r\n";
  ASSERT_EQ(r.out.substr(0, counted99.size()), counted99);
  ExpectReport(r.out.substr(counted99.size()), impossible, "Make sure the hard drive is not full.");
  EXPECT_EQ(r.exitCode, kFatalExit);
}

struct CountingHandler : LowMemoryHandler {
  int calls = 0;
  bool answer = true;
  bool Release() override {
    ++calls;
    return answer;
  }
};

TEST(OutOfMemory, HandlerAnswersOneWhenMemoryWasFreed) {
  CountingHandler handler;
  AddHandler(&handler);
  EXPECT_EQ(OutOfMemoryHandler(100), 1);
  EXPECT_EQ(handler.calls, 1);
  // String growth: up to 100 attempts, asking the handlers after each.
  handler.calls = 0;
  EXPECT_EQ(ReallocWithRelease(nullptr, static_cast<size_t>(-1) / 4 * 3), nullptr);
  EXPECT_EQ(handler.calls, 100);
  // A handler that frees nothing ends the retries at once.
  handler.calls = 0;
  handler.answer = false;
  EXPECT_EQ(ReallocWithRelease(nullptr, static_cast<size_t>(-1) / 4 * 3), nullptr);
  EXPECT_EQ(handler.calls, 1);
  RemoveHandler(&handler);
}

TEST(Reallocation, GrowsKeepingContentAndReportsFailure) {
  char* block = static_cast<char*>(ReallocWithRelease(nullptr, 4));
  ASSERT_NE(block, nullptr);
  memcpy(block, "abc", 4);
  block = static_cast<char*>(ReallocWithRelease(block, 100000));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "abc");
  block = static_cast<char*>(ReallocOrFail(block, 1000000));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "abc");
  // With no low-memory handler to free anything, a failed attempt answers
  // null at once and leaves the block as it was.
  EXPECT_EQ(ReallocWithRelease(block, static_cast<size_t>(-1) / 4 * 3), nullptr);
  EXPECT_STREQ(block, "abc");
  // Size 0 keeps a block (a null answer would read as failure).
  void* small = ReallocWithRelease(block, 0);
  EXPECT_NE(small, nullptr);
  free(small);
}

TEST(FatalError, ConsoleHandlersAndAdviceAreInstalledAtStartUp) {
  EXPECT_EQ(g_narrowFatalHandler, &NarrowConsoleFatalHandler);
  EXPECT_EQ(g_wideFatalHandler, &WideConsoleFatalHandler);
  EXPECT_STREQ(g_outOfMemoryAdvice, "Make sure the hard drive is not full.");
  // The low-memory registry, linked here, has filled the retry's hooks.
  EXPECT_EQ(g_releaseMemoryHook, &ReleaseAll);
  EXPECT_EQ(g_forgetMemoryHook, &ForgetAll);
}

}  // namespace
