// SPDX-License-Identifier: Apache-2.0
#include <string.h>

#include "jpeg_oal.h"
#include "support/cpuinfo_text.h"
#include "support/kernel_tree.h"

namespace {

class CapacityTest : public KernelTreeTest {};

struct Cluster {
  uint32_t mask;
  int32_t firstFreq;
};

struct RankCase {
  const char* name;
  std::vector<std::pair<int, const char*>> parts;
  std::vector<Cluster> clusters;
  int32_t rc;
  std::vector<int32_t> ranks;  // empty: no capacity entry written
};
void PrintTo(const RankCase& c, std::ostream* os) { *os << c.name; }

const RankCase kRankCases[] = {
    {"ModelThenFrequency",
     {{0, "0xd03"},
      {1, "0xd03"},
      {2, "0xd03"},
      {3, "0xd03"},
      {4, "0xd03"},
      {5, "0xd03"},
      {6, "0xd09"},
      {7, "0xd09"}},
     {{0x0f, 1500000}, {0x30, 2000000}, {0xc0, 2000000}},
     0,
     {1, 2, 3}},
    {"HigherModelWinsWhateverTheFrequency",
     {{0, "0xd0b"}, {4, "0xd05"}},
     {{0x0f, 100}, {0xf0, 3000000}},
     0,
     {2, 1}},
    {"EqualKeysShareARankWithoutGap",
     {{0, "0xd05"}, {2, "0xd05"}, {4, "0xd0b"}},
     {{0x3, 1800000}, {0xc, 1800000}, {0x30, 100}},
     0,
     {1, 1, 2}},
    {"EqualKeysInTheMiddle",
     {{0, "0xd09"}, {1, "0xd03"}, {2, "0xd03"}, {3, "0xd04"}},
     {{0x1, 5}, {0x2, 7}, {0x4, 7}, {0x8, 9}},
     0,
     {3, 2, 2, 1}},
    {"LowerFrequencyLowerRank",
     {{0, "0xd03"}, {4, "0xd03"}},
     {{0x0f, 2000000}, {0xf0, 1000000}},
     0,
     {2, 1}},
    {"NegativeFrequencyOrdersLow",
     {{0, "0xd03"}, {4, "0xd03"}},
     {{0x0f, 0}, {0xf0, -5}},
     0,
     {2, 1}},
    {"EmptyTableOrdersBelowPositive",
     {{0, "0xd03"}, {4, "0xd03"}},
     {{0x0f, 0}, {0xf0, 1}},
     0,
     {1, 2}},
    {"FallsThroughToTheNextCpuWithAModel",
     {{0, "0xd07"}, {1, "0xd4e"}, {2, "0xd0b"}, {4, "0xd05"}},
     {{0x07, 1}, {0xf0, 1}},
     0,
     {2, 1}},
    {"EmptyMaskFails", {{0, "0xd03"}}, {{0x0f, 1}, {0x0, 1}}, -1, {}},
    {"NoCpuGivesAModelFails",
     {{0, "0xd03"}, {4, "0xd07"}, {5, "0xd08"}},
     {{0x0f, 1}, {0x30, 1}},
     -1,
     {}},
    {"FirstClusterWithoutModelFails", {{4, "0xd03"}}, {{0x0f, 1}, {0xf0, 1}}, -1, {}},
};

class CapacityRanks : public CapacityTest, public ::testing::WithParamInterface<RankCase> {};

TEST_P(CapacityRanks, GivesDenseRanks) {
  const RankCase& c = GetParam();
  tree_.write("proc/cpuinfo", cpuinfoText(c.parts));
  VCodecCPUInfo info;
  memset(&info, 0xA5, sizeof info);
  info.nr_clusters = static_cast<int32_t>(c.clusters.size());
  for (size_t i = 0; i < c.clusters.size(); ++i) {
    info.cpumask[i] = c.clusters[i].mask;
    info.opp_table[i][0] = c.clusters[i].firstFreq;
  }
  VCodecCPUInfo expected = info;
  for (size_t i = 0; i < c.ranks.size(); ++i) expected.capacity[i] = c.ranks[i];
  ASSERT_EQ(c.rc, VCodecQueryCPUCapacity(&info));
  EXPECT_EQ(0, memcmp(&expected, &info, sizeof info));
  for (size_t i = 0; i < c.clusters.size(); ++i) {
    EXPECT_EQ(expected.capacity[i], info.capacity[i]) << "cluster " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CapacityRanks, ::testing::ValuesIn(kRankCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(CapacityTest, OneClusterIsRankOneWithoutALookup) {
  // No /proc/cpuinfo, an empty mask and an empty table.
  VCodecCPUInfo info;
  memset(&info, 0xA5, sizeof info);
  info.nr_clusters = 1;
  info.cpumask[0] = 0;
  VCodecCPUInfo expected = info;
  expected.capacity[0] = 1;
  ASSERT_EQ(0, VCodecQueryCPUCapacity(&info));
  EXPECT_EQ(0, memcmp(&expected, &info, sizeof info));
}

TEST_F(CapacityTest, ClusterCountOutOfRangeChangesNothing) {
  tree_.write("proc/cpuinfo", cpuinfoText({{0, "0xd03"}}));
  for (int32_t n : {0, -1, 5}) {
    VCodecCPUInfo info;
    memset(&info, 0x01, sizeof info);
    info.nr_clusters = n;
    const VCodecCPUInfo before = info;
    EXPECT_EQ(-1, VCodecQueryCPUCapacity(&info)) << n;
    EXPECT_EQ(0, memcmp(&before, &info, sizeof info)) << n;
  }
}

TEST(CompareCapacityTest, OrdersByModelThenFrequencyIgnoringTheCluster) {
  const struct {
    CapacityEntry a, b;
    int want;
  } cases[] = {
      {{0, 53, 9}, {1, 55, 1}, -1},  {{0, 55, 1}, {1, 53, 9}, 1},
      {{0, 53, 1}, {1, 53, 2}, -1},  {{0, 53, 2}, {1, 53, 1}, 1},
      {{0, 53, 2}, {3, 53, 2}, 0},   {{0, -1, 5}, {1, 7, 0}, -1},
      {{0, 53, -2}, {1, 53, 1}, -1}, {{0, 76, INT32_MIN}, {1, 76, INT32_MAX}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, compareCapacity(&c.a, &c.b))
        << c.a.model << "/" << c.a.top_freq << " vs " << c.b.model << "/" << c.b.top_freq;
  }
}

}  // namespace
