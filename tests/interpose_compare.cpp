// SPDX-License-Identifier: Apache-2.0
// This program's own compareCapacity is the ordering that the ranking sorts by.
#include "jpeg_oal.h"
#include "support/cpuinfo_text.h"
#include "support/kernel_tree.h"

namespace {

int calls = 0;

}  // namespace

// The library's order turned around: the most capable cluster sorts first.
extern "C" int compareCapacity(const void* a, const void* b) {
  ++calls;
  const CapacityEntry* left = static_cast<const CapacityEntry*>(a);
  const CapacityEntry* right = static_cast<const CapacityEntry*>(b);
  if (left->model != right->model) return left->model < right->model ? 1 : -1;
  return 0;
}

namespace {

class InterposeCompareTest : public KernelTreeTest {};

TEST_F(InterposeCompareTest, RankingSortsWithThisProgramsComparator) {
  tree_.write("proc/cpuinfo", cpuinfoText({{0, "0xd05"}, {4, "0xd0b"}, {6, "0xd03"}}));
  VCodecCPUInfo info{};
  info.nr_clusters = 3;
  info.cpumask[0] = 0x0f;
  info.cpumask[1] = 0x30;
  info.cpumask[2] = 0xc0;
  ASSERT_EQ(0, VCodecQueryCPUCapacity(&info));
  EXPECT_GT(calls, 0);
  EXPECT_EQ(2, info.capacity[0]);  // A55
  EXPECT_EQ(1, info.capacity[1]);  // A76
  EXPECT_EQ(3, info.capacity[2]);  // A53
}

}  // namespace
