// SPDX-License-Identifier: Apache-2.0
#include <string.h>

#include "jpeg_oal.h"
#include "support/kernel_tree.h"

namespace {

const std::string kTopo = kCpuDir + "cputopo/";

class TopologyTest : public KernelTreeTest {};

struct TopoCase {
  const char* name;
  std::vector<KernelText> files;
  int32_t rc;
  int32_t nrClusters, isBigLittle;
  uint32_t masks[4];
  int32_t cpus[4];  // checked only on success
};
void PrintTo(const TopoCase& c, std::ostream* os) { *os << c.name; }

// Every case starts from a cleared record.
const TopoCase kTopoCases[] = {
    {"PerClusterFile",
     {{kTopo + "is_big_little", "1\n"},
      {kTopo + "nr_clusters", "3\n"},
      {kTopo + "cpus_per_cluster", "cluster0: f\ncluster1: f0\ncluster2: 300\n"}},
     0,
     3,
     1,
     {0x0f, 0xf0, 0x300, 0},
     {4, 4, 2, 0}},
    {"PerClusterFileWinsOverMaskFiles",
     {{kTopo + "is_big_little", "1\n"},
      {kTopo + "nr_clusters", "2\n"},
      {kTopo + "cpus_per_cluster", "c0 3\nc1 c\n"},
      {kTopo + "little_cpumask", "0f\n"},
      {kTopo + "big_cpumask", "f0\n"}},
     0,
     2,
     1,
     {0x3, 0xc, 0, 0},
     {2, 2, 0, 0}},
    {"PerClusterFileShorterThanClusters",
     {{kTopo + "is_big_little", "1\n"},
      {kTopo + "nr_clusters", "2\n"},
      {kTopo + "cpus_per_cluster", "cluster0: f\n"}},
     0,
     2,
     1,
     {0x0f, 0, 0, 0},
     {4, 0, 0, 0}},
    {"PerClusterFileLongerThanClusters",
     {{kTopo + "is_big_little", "1\n"},
      {kTopo + "nr_clusters", "1\n"},
      {kTopo + "cpus_per_cluster", "cluster0: f\ncluster1: f0\n"}},
     0,
     1,
     1,
     {0x0f, 0, 0, 0},
     {4, 0, 0, 0}},
    {"PerClusterFileStopsAtNonNumber",
     {{kTopo + "is_big_little", "1\n"},
      {kTopo + "nr_clusters", "3\n"},
      {kTopo + "cpus_per_cluster", "cluster0: f\ncluster1: zz\ncluster2: 300\n"}},
     0,
     3,
     1,
     {0x0f, 0, 0, 0},
     {4, 0, 0, 0}},
    {"LittleMaskOnly",
     {{kTopo + "is_big_little", "0\n"},
      {kTopo + "nr_clusters", "2\n"},
      {kTopo + "little_cpumask", "3\n"},
      {kTopo + "big_cpumask", "f0\n"}},
     0,
     2,
     0,
     {0x3, 0, 0, 0},
     {2, 0, 0, 0}},
    {"BigLittleMaskFiles",
     {{kTopo + "is_big_little", "1\n"},
      {kTopo + "nr_clusters", "2\n"},
      {kTopo + "little_cpumask", "0f\n"},
      {kTopo + "big_cpumask", "f0\n"}},
     0,
     2,
     1,
     {0x0f, 0xf0, 0, 0},
     {4, 4, 0, 0}},
    {"BigLittleOneClusterReadsLittleOnly",
     {{kTopo + "is_big_little", "2\n"},
      {kTopo + "nr_clusters", "1\n"},
      {kTopo + "little_cpumask", "0f\n"}},
     0,
     1,
     2,
     {0x0f, 0, 0, 0},
     {4, 0, 0, 0}},
    {"BigLittleThreeClustersFailsAfterTwoMasks",
     {{kTopo + "is_big_little", "1\n"},
      {kTopo + "nr_clusters", "3\n"},
      {kTopo + "little_cpumask", "0f\n"},
      {kTopo + "big_cpumask", "f0\n"}},
     -1,
     3,
     1,
     {0x0f, 0xf0, 0, 0},
     {}},
    {"BigLittleMissingBigMask",
     {{kTopo + "is_big_little", "1\n"},
      {kTopo + "nr_clusters", "2\n"},
      {kTopo + "little_cpumask", "0f\n"}},
     -1,
     2,
     1,
     {0x0f, 0, 0, 0},
     {}},
    {"MissingLittleMask",
     {{kTopo + "is_big_little", "0\n"}, {kTopo + "nr_clusters", "1\n"}},
     -1,
     1,
     0,
     {0, 0, 0, 0},
     {}},
    {"SplitsFullByte",
     {{kTopo + "is_big_little", "0\n"},
      {kTopo + "nr_clusters", "2\n"},
      {kTopo + "little_cpumask", "ff\n"},
      {kTopo + "big_cpumask", "00\n"}},
     0,
     2,
     0,
     {0x0f, 0xf0, 0, 0},
     {4, 4, 0, 0}},
    {"SplitReplacesPerClusterSecondMask",
     {{kTopo + "is_big_little", "0\n"},
      {kTopo + "nr_clusters", "2\n"},
      {kTopo + "cpus_per_cluster", "c0 ff\nc1 f00\n"}},
     0,
     2,
     0,
     {0x0f, 0xf0, 0, 0},
     {4, 4, 0, 0}},
    {"NoSplitForOneCluster",
     {{kTopo + "is_big_little", "0\n"},
      {kTopo + "nr_clusters", "1\n"},
      {kTopo + "little_cpumask", "ff\n"}},
     0,
     1,
     0,
     {0xff, 0, 0, 0},
     {8, 0, 0, 0}},
    {"NoSplitForBigLittle",
     {{kTopo + "is_big_little", "1\n"},
      {kTopo + "nr_clusters", "2\n"},
      {kTopo + "cpus_per_cluster", "c0 ff\nc1 f00\n"}},
     0,
     2,
     1,
     {0xff, 0xf00, 0, 0},
     {8, 4, 0, 0}},
    {"NoSplitForOtherMask",
     {{kTopo + "is_big_little", "0\n"},
      {kTopo + "nr_clusters", "2\n"},
      {kTopo + "cpus_per_cluster", "c0 1ff\nc1 e00\n"}},
     0,
     2,
     0,
     {0x1ff, 0xe00, 0, 0},
     {9, 3, 0, 0}},
    {"CountsOnlyBitsBelowSixteen",
     {{kTopo + "is_big_little", "1\n"},
      {kTopo + "nr_clusters", "2\n"},
      {kTopo + "cpus_per_cluster", "c0 1ffff\nc1 ffff0000\n"}},
     0,
     2,
     1,
     {0x1ffff, 0xffff0000, 0, 0},
     {16, 0, 0, 0}},
    {"UnreadableFlagCountsAsNotBigLittle",
     {{kTopo + "is_big_little", "yes\n"},
      {kTopo + "nr_clusters", "2\n"},
      {kTopo + "little_cpumask", "ff\n"}},
     0,
     2,
     0,
     {0x0f, 0xf0, 0, 0},
     {4, 4, 0, 0}},
    {"ClusterCountZero",
     {{kTopo + "is_big_little", "1\n"},
      {kTopo + "nr_clusters", "0\n"},
      {kTopo + "cpus_per_cluster", "c0 f\n"}},
     -1,
     0,
     1,
     {},
     {}},
    {"ClusterCountFive",
     {{kTopo + "is_big_little", "1\n"},
      {kTopo + "nr_clusters", "5\n"},
      {kTopo + "cpus_per_cluster", "c0 f\n"}},
     -1,
     5,
     1,
     {},
     {}},
    {"ClusterCountNegative",
     {{kTopo + "is_big_little", "3\n"},
      {kTopo + "nr_clusters", "-1\n"},
      {kTopo + "cpus_per_cluster", "c0 f\n"}},
     -1,
     -1,
     3,
     {},
     {}},
    {"EmptyClusterCount",
     {{kTopo + "is_big_little", "1\n"},
      {kTopo + "nr_clusters", ""},
      {kTopo + "cpus_per_cluster", "c0 f\n"}},
     -1,
     0,
     1,
     {},
     {}},
    {"MissingClusterCount",
     {{kTopo + "is_big_little", "1\n"}, {kTopo + "cpus_per_cluster", "c0 f\n"}},
     -1,
     0,
     1,
     {},
     {}},
    {"MissingFlag",
     {{kTopo + "nr_clusters", "2\n"},
      {kTopo + "cpus_per_cluster", "c0 f\nc1 f0\n"},
      {kTopo + "little_cpumask", "0f\n"},
      {kTopo + "big_cpumask", "f0\n"}},
     -1,
     0,
     0,
     {},
     {}},
};

class TopologyCases : public TopologyTest, public ::testing::WithParamInterface<TopoCase> {};

TEST_P(TopologyCases, FillsTheTopologyFields) {
  const TopoCase& c = GetParam();
  tree_.write(c.files);
  VCodecCPUInfo info{};
  ASSERT_EQ(c.rc, VCodecQueryCPUTopoInfo(&info));
  EXPECT_EQ(c.nrClusters, info.nr_clusters);
  EXPECT_EQ(c.isBigLittle, info.is_big_little);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c.masks[i], info.cpumask[i]) << "cluster " << i;
    // nr_cpus is written only on success.
    EXPECT_EQ(c.rc == 0 ? c.cpus[i] : 0, info.nr_cpus[i]) << "cluster " << i;
  }
  VCodecCPUInfo rest = info;
  rest.nr_clusters = rest.is_big_little = 0;
  memset(rest.cpumask, 0, sizeof rest.cpumask);
  memset(rest.nr_cpus, 0, sizeof rest.nr_cpus);
  const VCodecCPUInfo zero{};
  EXPECT_EQ(0, memcmp(&zero, &rest, sizeof zero)) << "a field outside the topology was written";
}

INSTANTIATE_TEST_SUITE_P(Cases, TopologyCases, ::testing::ValuesIn(kTopoCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(TopologyTest, LeavesFieldsItDoesNotReachOnAnUnclearedRecord) {
  tree_.write({{kTopo + "is_big_little", "0\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "little_cpumask", "3\n"}});
  VCodecCPUInfo info;
  memset(&info, 0xA5, sizeof info);
  ASSERT_EQ(0, VCodecQueryCPUTopoInfo(&info));
  EXPECT_EQ(0x3u, info.cpumask[0]);
  EXPECT_EQ(0xA5A5A5A5u, info.cpumask[1]);
  EXPECT_EQ(2, info.nr_cpus[0]);
  EXPECT_EQ(8, info.nr_cpus[1]);  // bits 0..15 of 0xA5A5A5A5
  EXPECT_EQ(static_cast<int32_t>(0xA5A5A5A5), info.nr_cpus[2]);
  EXPECT_EQ(static_cast<int32_t>(0xA5A5A5A5), info.nr_opps[0]);
}

TEST_F(TopologyTest, UnconvertedCountKeepsTheRecordsValue) {
  tree_.write({{kTopo + "is_big_little", "\n"},
               {kTopo + "nr_clusters", "x\n"},
               {kTopo + "cpus_per_cluster", "c0 f\nc1 f0\n"}});
  VCodecCPUInfo info{};
  info.nr_clusters = 2;
  info.is_big_little = 1;
  ASSERT_EQ(0, VCodecQueryCPUTopoInfo(&info));
  EXPECT_EQ(2, info.nr_clusters);
  EXPECT_EQ(1, info.is_big_little);
  EXPECT_EQ(0xf0u, info.cpumask[1]);
}

TEST_F(TopologyTest, NullPathEntryIsAMissingFile) {
  tree_.write({{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "cpus_per_cluster", "c0 f\nc1 f0\n"}});
  const char* saved = path_nr_clusters;
  path_nr_clusters = nullptr;
  VCodecCPUInfo info{};
  EXPECT_EQ(-1, VCodecQueryCPUTopoInfo(&info));
  path_nr_clusters = saved;
  EXPECT_EQ(1, info.is_big_little);
  EXPECT_EQ(0, info.nr_clusters);
}

TEST_F(TopologyTest, SplitsTheCapturedNonBigLittleDevice) {
  ScopedPaths device(deviceDir("xperia-c4-dual"));
  VCodecCPUInfo info{};
  ASSERT_EQ(0, VCodecQueryCPUTopoInfo(&info));
  EXPECT_EQ(2, info.nr_clusters);
  EXPECT_EQ(0x0fu, info.cpumask[0]);
  EXPECT_EQ(0xf0u, info.cpumask[1]);
  EXPECT_EQ(4, info.nr_cpus[1]);
}

}  // namespace
