// SPDX-License-Identifier: Apache-2.0
#include <string.h>

#include "jpeg_oal.h"
#include "support/cpuinfo_text.h"
#include "support/kernel_tree.h"
#include "support/records.h"

namespace {

// Checks how VCodecQueryCPUCapacity ranks CPU clusters and how compareCapacity orders two entries.
// A ranking case supplies /proc/cpuinfo text, CPU masks and first frequencies, from which each
// cluster gets a model and a frequency to be ranked by; equal pairs share a rank. The query tests
// start from a patterned record and compare the whole of it afterwards, so a stray write shows up
// as well as a wrong rank. The comparison is tested apart, on entries built by hand.
class CapacityTest : public KernelTreeTest {};

struct Cluster {
  // Bit n stands for CPU n, so 0x30 is CPUs 4 and 5.
  uint32_t mask;
  // Goes into entry 0 of the cluster's opp_table row, the one entry the test sets.
  int32_t firstFreq;
};

struct RankCase {
  const char* name;
  // CPU number and part text. A CPU left out has no processor line, so it gives no model from
  // /proc/cpuinfo.
  std::vector<std::pair<int, const char*>> parts;
  std::vector<Cluster> clusters;
  int32_t rc;
  std::vector<int32_t> ranks;  // empty: no capacity entry written
};
// GoogleTest finds this by argument-dependent lookup; without it a failure would print the raw
// bytes of the struct.
void PrintTo(const RankCase& c, std::ostream* os) { *os << c.name; }

// The parts give models 53 (0xd03), 35 (0xd04), 55 (0xd05), 73 (0xd09) and 76 (0xd0b); 0xd07,
// 0xd08 and 0xd4e give none. EqualKeysInTheMiddle therefore ranks (73, 5), (53, 7), (53, 7) and
// (35, 9): the last gets 1, the pair shares 2 and the first gets 3, not 4. In
// FallsThroughToTheNextCpuWithAModel CPUs 0 and 1 give nothing, so CPU 2 supplies 76.
const RankCase kRankCases[] = {
    {.name = "ModelThenFrequency",
     .parts = {{0, "0xd03"},
               {1, "0xd03"},
               {2, "0xd03"},
               {3, "0xd03"},
               {4, "0xd03"},
               {5, "0xd03"},
               {6, "0xd09"},
               {7, "0xd09"}},
     .clusters = {{.mask = 0x0f, .firstFreq = 1500000},
                  {.mask = 0x30, .firstFreq = 2000000},
                  {.mask = 0xc0, .firstFreq = 2000000}},
     .rc = 0,
     .ranks = {1, 2, 3}},
    {.name = "HigherModelWinsWhateverTheFrequency",
     .parts = {{0, "0xd0b"}, {4, "0xd05"}},
     .clusters = {{.mask = 0x0f, .firstFreq = 100}, {.mask = 0xf0, .firstFreq = 3000000}},
     .rc = 0,
     .ranks = {2, 1}},
    {.name = "EqualKeysShareARankWithoutGap",
     .parts = {{0, "0xd05"}, {2, "0xd05"}, {4, "0xd0b"}},
     .clusters = {{.mask = 0x3, .firstFreq = 1800000},
                  {.mask = 0xc, .firstFreq = 1800000},
                  {.mask = 0x30, .firstFreq = 100}},
     .rc = 0,
     .ranks = {1, 1, 2}},
    {.name = "EqualKeysInTheMiddle",
     .parts = {{0, "0xd09"}, {1, "0xd03"}, {2, "0xd03"}, {3, "0xd04"}},
     .clusters = {{.mask = 0x1, .firstFreq = 5},
                  {.mask = 0x2, .firstFreq = 7},
                  {.mask = 0x4, .firstFreq = 7},
                  {.mask = 0x8, .firstFreq = 9}},
     .rc = 0,
     .ranks = {3, 2, 2, 1}},
    {.name = "LowerFrequencyLowerRank",
     .parts = {{0, "0xd03"}, {4, "0xd03"}},
     .clusters = {{.mask = 0x0f, .firstFreq = 2000000}, {.mask = 0xf0, .firstFreq = 1000000}},
     .rc = 0,
     .ranks = {2, 1}},
    {.name = "NegativeFrequencyOrdersLow",
     .parts = {{0, "0xd03"}, {4, "0xd03"}},
     .clusters = {{.mask = 0x0f, .firstFreq = 0}, {.mask = 0xf0, .firstFreq = -5}},
     .rc = 0,
     .ranks = {2, 1}},
    {.name = "EmptyTableOrdersBelowPositive",
     .parts = {{0, "0xd03"}, {4, "0xd03"}},
     .clusters = {{.mask = 0x0f, .firstFreq = 0}, {.mask = 0xf0, .firstFreq = 1}},
     .rc = 0,
     .ranks = {1, 2}},
    {.name = "FallsThroughToTheNextCpuWithAModel",
     .parts = {{0, "0xd07"}, {1, "0xd4e"}, {2, "0xd0b"}, {4, "0xd05"}},
     .clusters = {{.mask = 0x07, .firstFreq = 1}, {.mask = 0xf0, .firstFreq = 1}},
     .rc = 0,
     .ranks = {2, 1}},
    {.name = "EmptyMaskFails",
     .parts = {{0, "0xd03"}},
     .clusters = {{.mask = 0x0f, .firstFreq = 1}, {.mask = 0x0, .firstFreq = 1}},
     .rc = -1,
     .ranks = {}},
    {.name = "NoCpuGivesAModelFails",
     .parts = {{0, "0xd03"}, {4, "0xd07"}, {5, "0xd08"}},
     .clusters = {{.mask = 0x0f, .firstFreq = 1}, {.mask = 0x30, .firstFreq = 1}},
     .rc = -1,
     .ranks = {}},
    {.name = "FirstClusterWithoutModelFails",
     .parts = {{4, "0xd03"}},
     .clusters = {{.mask = 0x0f, .firstFreq = 1}, {.mask = 0xf0, .firstFreq = 1}},
     .rc = -1,
     .ranks = {}},
};

class CapacityRanks : public CapacityTest, public ::testing::WithParamInterface<RankCase> {};

TEST_P(CapacityRanks, GivesDenseRanks) {
  const RankCase& c = GetParam();
  tree_.write("proc/cpuinfo", cpuinfoText(c.parts));
  VCodecCPUInfo info = patternedRecord();
  info.nr_clusters = static_cast<int32_t>(c.clusters.size());
  for (size_t i = 0; i < c.clusters.size(); ++i) {
    info.cpumask[i] = c.clusters[i].mask;
    info.opp_table[i][0] = c.clusters[i].firstFreq;
  }
  // Copied after the inputs are set, so the ranks are the only difference allowed.
  VCodecCPUInfo expected = info;
  for (size_t i = 0; i < c.ranks.size(); ++i) expected.capacity[i] = c.ranks[i];
  ASSERT_EQ(c.rc, VCodecQueryCPUCapacity(&info));
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
}

INSTANTIATE_TEST_SUITE_P(Cases, CapacityRanks, ::testing::ValuesIn(kRankCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(CapacityTest, OneClusterIsRankOneWithoutALookup) {
  // No /proc/cpuinfo, an empty mask and an empty table.
  VCodecCPUInfo info = patternedRecord();
  info.nr_clusters = 1;
  // An empty mask fails when there are two clusters (EmptyMaskFails), so success here shows that a
  // lone cluster needs no model.
  info.cpumask[0] = 0;
  VCodecCPUInfo expected = info;
  expected.capacity[0] = 1;
  ASSERT_EQ(0, VCodecQueryCPUCapacity(&info));
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
}

class ClusterCountOutOfRange : public CapacityTest,
                               public ::testing::WithParamInterface<int32_t> {};

TEST_P(ClusterCountOutOfRange, ChangesNothing) {
  // A readable block for CPU 0 is present, so the failure cannot be put down to a missing file.
  tree_.write("proc/cpuinfo", cpuinfoText({{0, "0xd03"}}));
  VCodecCPUInfo info = patternedRecord();
  info.nr_clusters = GetParam();
  const VCodecCPUInfo before = info;
  EXPECT_EQ(-1, VCodecQueryCPUCapacity(&info));
  EXPECT_PRED_FORMAT2(RecordsEqual, before, info);
}

// EqualKeysInTheMiddle ranks four clusters, so 5 is the first count too large; 0 and -1 lie below
// the smallest valid count.
INSTANTIATE_TEST_SUITE_P(Counts, ClusterCountOutOfRange, ::testing::Values(0, -1, 5),
                         [](const auto& c) {
                           // Test names may not contain a minus sign, so -1 becomes Minus1.
                           return c.param < 0 ? "Minus" + std::to_string(-c.param)
                                              : std::to_string(c.param);
                         });

struct CompareCase {
  const char* name;
  // The cluster numbers differ in each case. If they took part in the order,
  // EqualKeysOfOtherClusters could not give 0 for clusters 0 and 3.
  CapacityEntry a, b;
  // Matched exactly: the right sign alone is not enough.
  int want;
};
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

// The model decides first: 53 at frequency 9 sorts before 55 at frequency 1.
// ExtremeFrequenciesWithoutOverflow rules out comparing by subtraction, since INT32_MIN -
// INT32_MAX does not fit in 32 bits and would wrap to 1, the opposite of the wanted -1.
const CompareCase kCompareCases[] = {
    {.name = "LowerModelFirst",
     .a = {.cluster = 0, .model = 53, .top_freq = 9},
     .b = {.cluster = 1, .model = 55, .top_freq = 1},
     .want = -1},
    {.name = "HigherModelLast",
     .a = {.cluster = 0, .model = 55, .top_freq = 1},
     .b = {.cluster = 1, .model = 53, .top_freq = 9},
     .want = 1},
    {.name = "SameModelLowerFrequencyFirst",
     .a = {.cluster = 0, .model = 53, .top_freq = 1},
     .b = {.cluster = 1, .model = 53, .top_freq = 2},
     .want = -1},
    {.name = "SameModelHigherFrequencyLast",
     .a = {.cluster = 0, .model = 53, .top_freq = 2},
     .b = {.cluster = 1, .model = 53, .top_freq = 1},
     .want = 1},
    {.name = "EqualKeysOfOtherClusters",
     .a = {.cluster = 0, .model = 53, .top_freq = 2},
     .b = {.cluster = 3, .model = 53, .top_freq = 2},
     .want = 0},
    {.name = "NoModelBelowAnyModel",
     .a = {.cluster = 0, .model = -1, .top_freq = 5},
     .b = {.cluster = 1, .model = 7, .top_freq = 0},
     .want = -1},
    {.name = "NegativeFrequencyBelowPositive",
     .a = {.cluster = 0, .model = 53, .top_freq = -2},
     .b = {.cluster = 1, .model = 53, .top_freq = 1},
     .want = -1},
    {.name = "ExtremeFrequenciesWithoutOverflow",
     .a = {.cluster = 0, .model = 76, .top_freq = INT32_MIN},
     .b = {.cluster = 1, .model = 76, .top_freq = INT32_MAX},
     .want = -1},
};

class CompareCapacityTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareCapacityTest, OrdersByModelThenFrequencyIgnoringTheCluster) {
  EXPECT_EQ(GetParam().want, compareCapacity(&GetParam().a, &GetParam().b));
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareCapacityTest, ::testing::ValuesIn(kCompareCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
