// SPDX-License-Identifier: Apache-2.0
// This program's own sched_setaffinity records the set that core binding hands the platform,
// then calls the real one.
#include <errno.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <string.h>

#include <vector>

#include "jpeg_oal.h"
#include "support/interpose.h"

namespace {

struct Seen {
  pid_t tid;
  // Counted in bytes, as the call passes it, not in CPUs.
  size_t size;
  // Ascending, because the wrapper tests CPUs from 0 upwards; the tests can compare it with a
  // plain sorted list.
  std::vector<int> cpus;
};
// Every call in the program lands here, the tests' own direct and restoring calls included, so a
// test clears it before the call it checks.
std::vector<Seen> seen;

}  // namespace

// The parameters are named as libc's declaration names them.
extern "C" int sched_setaffinity(pid_t pid, size_t cpusetsize, const cpu_set_t* cpuset) {
  // Looked up on the first call and kept. Calling sched_setaffinity by name from here would enter
  // this function again.
  static const auto real =
      nextDefinition<int (*)(pid_t, size_t, const cpu_set_t*)>("sched_setaffinity");
  Seen s{pid, cpusetsize, {}};
  // The size is in bytes, so a 128-byte set is tested for CPUs 0 to 1023. CPU_ISSET_S gets the
  // same size, which keeps the test inside the caller's set.
  for (size_t cpu = 0; cpu < cpusetsize * 8; ++cpu) {
    if (CPU_ISSET_S(cpu, cpusetsize, cpuset)) s.cpus.push_back(static_cast<int>(cpu));
  }
  // Stored before the real call, so a set that the kernel refuses is recorded too, such as the one
  // from an empty mask.
  seen.push_back(s);
  return real(pid, cpusetsize, cpuset);
}

namespace {

struct BindCase {
  const char* name;
  uint32_t mask;
  std::vector<int> cpus;
};
void PrintTo(const BindCase& c, std::ostream* os) { *os << c.name; }

// The masks with bit 31 set catch a sign extension: 0x80000000 widened as a negative number would
// also set CPUs from 32 upwards.
const BindCase kBindCases[] = {
    {.name = "CpusZeroAndOne", .mask = 0x3, .cpus = {0, 1}},
    {.name = "Bit31AloneIsCpu31Alone", .mask = 0x80000000u, .cpus = {31}},
    {.name = "AllBits", .mask = 0xffffffffu, .cpus = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                      11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                      22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
    {.name = "EmptyMask", .mask = 0x0, .cpus = {}},
};

class InterposeAffinity : public ::testing::TestWithParam<BindCase> {};

TEST_P(InterposeAffinity, HandsThePlatformA128ByteSetOfTheMasksCpus) {
  // The wrapper really changes this thread's affinity, so the set is saved here and put back at
  // the end; otherwise later tests would inherit the binding.
  cpu_set_t saved;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof saved, &saved));
  seen.clear();
  jpeg_oal_funcs oal;
  ASSERT_EQ(0, jpeg_queryOAL(1, 152, &oal));
  // A successful call need not touch errno. Clearing it before each of the two calls makes the
  // values comparable.
  errno = 0;
  const int32_t rc = oal.oal_binding_core(0, GetParam().mask);
  const int err = errno;
  // Must hold before seen[0] is read, and is checked before the direct call below adds a second
  // record.
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(0, seen[0].tid);
  EXPECT_EQ(128u, seen[0].size);
  EXPECT_EQ(GetParam().cpus, seen[0].cpus);
  // The platform's result comes back unchanged: compare with a direct call on the same set.
  cpu_set_t same;
  CPU_ZERO(&same);
  for (int cpu : GetParam().cpus) CPU_SET(cpu, &same);
  errno = 0;
  // The expected result comes from the machine itself: a set with none of its CPUs available, such
  // as CPU 31 alone on a small machine, fails, and the service must then fail with the same errno.
  EXPECT_EQ(sched_setaffinity(0, sizeof same, &same), rc);
  EXPECT_EQ(errno, err);
  ASSERT_EQ(0, sched_setaffinity(0, sizeof saved, &saved));
}

INSTANTIATE_TEST_SUITE_P(Cases, InterposeAffinity, ::testing::ValuesIn(kBindCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(InterposeAffinityTest, PassesTheThreadIdUnchanged) {
  seen.clear();
  cpu_set_t saved;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof saved, &saved));
  // A real thread id is used because 0 also means the calling thread; a service that dropped its
  // argument and passed 0 would be noticed.
  const int64_t tid = jpeg_oal_gettid();
  jpeg_oal_binding_core(static_cast<int32_t>(tid), 0x1);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(tid, seen[0].tid);
  ASSERT_EQ(0, sched_setaffinity(0, sizeof saved, &saved));
}

}  // namespace
