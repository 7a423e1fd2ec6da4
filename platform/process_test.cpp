#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

constexpr char kRoleVar[] = "TALV_PROCESS_TEST_ROLE";
constexpr char kDroppedVar[] = "TALV_PROCESS_TEST_DROPPED";

std::string OwnFilter() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
}

// The child's exit status tells what it saw: 7 with the variable given and
// the dropped one gone.
TEST(ChildProcess, RunsItselfWithTheGivenEnvironment) {
  if (const char* role = std::getenv(kRoleVar)) {
    ::_exit(std::string(role) == "child" && !std::getenv(kDroppedVar) ? 7 : 3);
  }
  ASSERT_EQ(::setenv(kDroppedVar, "1", 1), 0);
  plat::test::ChildProcess child;
  ASSERT_TRUE(plat::test::StartSelf({OwnFilter()}, {{kRoleVar, "child"}}, {kDroppedVar}, &child));
  EXPECT_EQ(plat::test::WaitChild(&child, 60000), 7);
  EXPECT_EQ(child.id, -1);
  ::unsetenv(kDroppedVar);
}

// A child that never ends is killed at the guard.
TEST(ChildProcess, WaitKillsAChildPastTheGuard) {
  if (std::getenv(kRoleVar)) {
    for (;;) ::pause();
  }
  plat::test::ChildProcess child;
  ASSERT_TRUE(plat::test::StartSelf({OwnFilter()}, {{kRoleVar, "stays"}}, {}, &child));
  EXPECT_EQ(plat::test::WaitChild(&child, 200), -1);
  EXPECT_EQ(child.id, -1);
  EXPECT_EQ(plat::test::WaitChild(&child, 200), -1) << "nothing left to wait for";
}

}  // namespace
