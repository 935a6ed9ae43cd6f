// SPDX-License-Identifier: Apache-2.0
// A policy's read when poll fails while the tool waits for the child that reads it first. This
// program's poll() hides libc's and fails with EBADF as a test asks; a poll that fails so fails
// again at once, so a wait that tried again would spin until its deadline.
#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "selinux/selinux.h"
#include "support/interpose.h"
#include "support/kernel_tree.h"

namespace {

int failures = 0;  // the calls still to fail; -1 for every one
int calls = 0;

}  // namespace

// libc declares it with reserved parameter names.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
  ++calls;
  if (failures != 0) {
    if (failures > 0) --failures;
    errno = EBADF;
    return -1;
  }
  static const auto real = nextDefinition<int (*)(struct pollfd*, nfds_t, int)>("poll");
  return real(fds, count, timeout);
}

namespace {

double seconds(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct PollCase {
  const char* name;
  int failures;  // -1 for every call
  bool loads;
};

void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

const PollCase kPollCases[] = {
    {"Never", 0, true},
    {"Once", 1, false},
    {"EveryTime", -1, false},
};

class PolicyPoll : public ::testing::TestWithParam<PollCase> {};

// The test policy reads in a few milliseconds, and the wait's deadline is ten times the bound on
// its time: a wait that spins until it passes fails.
TEST_P(PolicyPoll, AFailedPollEndsTheWait) {
  const PollCase& c = GetParam();
  std::ifstream in(OAL_TEST_SELINUX_POLICY, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(bytes.empty());
  PolicyLimits limits;
  limits.deadline_seconds = 10;
  const std::set<int> before = openDescriptors();
  std::string why;
  const double wall = seconds(CLOCK_MONOTONIC);
  const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
  failures = c.failures;
  calls = 0;
  const std::optional<Policy> policy = Policy::load(bytes, why, limits);
  const int called = calls;
  failures = 0;
  const double wallUsed = seconds(CLOCK_MONOTONIC) - wall;
  const double cpuUsed = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
  EXPECT_LT(wallUsed, 1.0);
  EXPECT_LT(cpuUsed, 0.5);
  EXPECT_EQ(c.loads, policy.has_value()) << why;
  if (!c.loads) {
    EXPECT_EQ(1, called) << "a failed poll is tried again";
    EXPECT_NE(std::string::npos, why.find(strerror(EBADF))) << why;
  }
  // The pipe is closed and the child reaped.
  EXPECT_EQ(before, openDescriptors());
  errno = 0;
  EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
  EXPECT_EQ(ECHILD, errno);
}

INSTANTIATE_TEST_SUITE_P(Cases, PolicyPoll, ::testing::ValuesIn(kPollCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
