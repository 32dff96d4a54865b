// The test harness itself: a child's exact output and exit code.
#include <gtest/gtest.h>

#include "sg_test_support.h"

TEST(Harness, ChildOutputAndExitCode) {
  ChildResult r = RunChild(L"C:\\windows\\system32\\cmd.exe", L"/c echo hi& exit 7");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.out, "hi\r\n");
  EXPECT_EQ(r.exitCode, 7u);
}
