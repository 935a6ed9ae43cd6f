// SPDX-License-Identifier: Apache-2.0
// This program's own getProcessor replaces the library's for every caller, the ranking included.
#include <vector>

#include "jpeg_oal.h"
#include "support/kernel_tree.h"
#include "support/records.h"

namespace {

// CPUs in the order they were asked for, including those that have no model.
std::vector<int32_t> asked;
// Indexed by CPU number; -1 means that the CPU has no model.
int32_t models[32];

}  // namespace

extern "C" int32_t getProcessor(int32_t cpu) {
  asked.push_back(cpu);
  // The question is recorded before the range check, so a walk that ran on to CPU 32 would show up
  // in asked instead of reading past the array.
  return cpu >= 0 && cpu < 32 ? models[cpu] : -1;
}

namespace {

class InterposeModelTest : public KernelTreeTest {
 protected:
  void SetUp() override {
    KernelTreeTest::SetUp();
    asked.clear();
    // The array is shared by the tests, and its initial zeros would not mean "no model".
    for (int32_t& model : models) model = -1;
  }
};

TEST_F(InterposeModelTest, RankingAsksThisProgramsLookup) {
  // No /proc/cpuinfo at all: only the interposed lookup can name these models.
  models[0] = 76;
  models[4] = 55;
  VCodecCPUInfo info{};
  info.nr_clusters = 2;
  info.cpumask[0] = 0x0f;
  info.cpumask[1] = 0xf0;
  ASSERT_EQ(0, VCodecQueryCPUCapacity(&info));
  // Ranks start at 1 for the lower model: 55 in the second cluster gets 1, and 76 in the first
  // gets 2.
  EXPECT_EQ(2, info.capacity[0]);
  EXPECT_EQ(1, info.capacity[1]);
  EXPECT_EQ((std::vector<int32_t>{0, 4}), asked);
}

TEST_F(InterposeModelTest, WalkStopsAtTheFirstCpuWithAModel) {
  models[2] = 53;
  models[5] = 53;
  VCodecCPUInfo info{};
  info.nr_clusters = 2;
  // CPU 0 has no model, CPU 1 is not in the mask and CPU 2 answers 53, so CPU 3 is not asked. In
  // the second cluster CPU 4 has none and CPU 5 answers.
  info.cpumask[0] = 0x0d;  // CPUs 0, 2, 3
  info.cpumask[1] = 0xf0;
  ASSERT_EQ(0, VCodecQueryCPUCapacity(&info));
  EXPECT_EQ((std::vector<int32_t>{0, 2, 4, 5}), asked);
}

TEST_F(InterposeModelTest, WalkEndsAfterBit31) {
  models[0] = 53;
  VCodecCPUInfo info = patternedRecord();
  info.nr_clusters = 2;
  info.cpumask[0] = 0x1;
  // Bits 1 and 31, neither with a model: the walk asks both, ends without CPU 32, and the failed
  // query must leave the record as it was.
  info.cpumask[1] = 0x80000002u;
  const VCodecCPUInfo before = info;
  ASSERT_EQ(-1, VCodecQueryCPUCapacity(&info));
  EXPECT_EQ((std::vector<int32_t>{0, 1, 31}), asked);
  EXPECT_PRED_FORMAT2(RecordsEqual, before, info);
}

TEST_F(InterposeModelTest, FailureStopsBeforeLaterClusters) {
  models[0] = 53;
  VCodecCPUInfo info{};
  info.nr_clusters = 3;
  info.cpumask[0] = 0x1;
  // An empty mask offers no CPU to ask, so the query fails here and CPU 2 of the third cluster is
  // not reached.
  info.cpumask[1] = 0x0;
  info.cpumask[2] = 0x4;
  ASSERT_EQ(-1, VCodecQueryCPUCapacity(&info));
  EXPECT_EQ((std::vector<int32_t>{0}), asked);
}

}  // namespace
