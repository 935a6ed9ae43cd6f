// SPDX-License-Identifier: Apache-2.0
#include "facts/clusters.h"

#include <gtest/gtest.h>

namespace {

using Cpus = std::vector<int32_t>;

struct ClusterCase {
  const char* name;
  Cpus possible;
  std::vector<CpuGroupings> groupings;
  std::vector<Cpus> clusters;
  Cpus unplaced;
  bool dropped;
};

// Named in test output by its name; its bytes hold padding.
void PrintTo(const ClusterCase& c, std::ostream* os) { *os << c.name; }

CpuGroupings both(int32_t cpu, Cpus physical, Cpus policy) { return {cpu, physical, policy}; }
CpuGroupings policyOnly(int32_t cpu, Cpus policy) { return {cpu, std::nullopt, policy}; }
CpuGroupings physicalOnly(int32_t cpu, Cpus physical) { return {cpu, physical, std::nullopt}; }

const ClusterCase kCases[] = {
    {"PhysicalClustersWithAPolicyEach",
     {0, 1, 2, 3},
     {both(0, {0, 1}, {0, 1}), both(1, {0, 1}, {0, 1}), both(2, {2, 3}, {2, 3}),
      both(3, {2, 3}, {2, 3})},
     {{0, 1}, {2, 3}},
     {},
     false},
    // One physical cluster holding several frequency domains.
    {"DynamIqSplitByPolicy",
     {0, 1, 2, 3, 4, 5, 6, 7},
     {both(0, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3}), both(4, {0, 1, 2, 3, 4, 5, 6, 7}, {4, 5, 6}),
      both(7, {0, 1, 2, 3, 4, 5, 6, 7}, {7})},
     {{0, 1, 2, 3}, {4, 5, 6}, {7}},
     {},
     false},
    // One policy over two physical clusters.
    {"PolicySplitByPhysicalCluster",
     {0, 1, 2, 3},
     {both(0, {0, 1}, {0, 1, 2, 3}), both(2, {2, 3}, {0, 1, 2, 3})},
     {{0, 1}, {2, 3}},
     {},
     false},
    {"PhysicalGroupingsOfEachCpuAloneAreDropped",
     {0, 1, 2, 3},
     {both(0, {0}, {0, 1}), both(1, {1}, {0, 1}), both(2, {2}, {2, 3}), both(3, {3}, {2, 3})},
     {{0, 1}, {2, 3}},
     {},
     true},
    // Offline CPUs whose files are gone form one more cluster, in order of their lowest CPU.
    {"CpusWithoutGroupingsFormOneMoreCluster",
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
     {physicalOnly(4, {4, 5, 6, 7}), policyOnly(5, {4, 5, 6, 7}), physicalOnly(8, {8, 9})},
     {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}},
     {0, 1, 2, 3},
     false},
    // A CPU is placed only by a grouping of its own: CPU 0's list names CPU 9, which is not
    // possible, and CPU 3 joins no one else's.
    {"NeverPlacedByAnotherCpusListAlone",
     {0, 1, 2, 3},
     {policyOnly(0, {0, 1, 2, 9}), policyOnly(3, {3})},
     {{0, 1, 2}, {3}},
     {},
     false},
};

class ClustersRule : public ::testing::TestWithParam<ClusterCase> {};

TEST_P(ClustersRule, GivesTheKernelsClusters) {
  const ClusterCase& c = GetParam();
  const DerivedClusters d = deriveClusters(c.possible, c.groupings);
  EXPECT_EQ(c.clusters, d.clusters);
  EXPECT_EQ(c.unplaced, d.unplaced);
  EXPECT_EQ(c.dropped, d.physical_dropped);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClustersRule, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
