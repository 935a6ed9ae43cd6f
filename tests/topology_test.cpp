// SPDX-License-Identifier: Apache-2.0
#include "jpeg_oal.h"
#include "support/kernel_tree.h"
#include "support/records.h"

namespace {

const std::string kTopo = kCpuDir + "cputopo/";

class TopologyTest : public KernelTreeTest {};

struct TopoCase {
  const char* name;
  std::vector<KernelText> files;
  int32_t rc;
  int32_t nrClusters, isBigLittle;
  uint32_t masks[4] = {};
  int32_t cpus[4] = {};  // checked only on success
};
void PrintTo(const TopoCase& c, std::ostream* os) { *os << c.name; }

// Every case starts from a cleared record.
const TopoCase kTopoCases[] = {
    {.name = "PerClusterFile",
     .files = {{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "3\n"},
               {kTopo + "cpus_per_cluster", "cluster0: f\ncluster1: f0\ncluster2: 300\n"}},
     .rc = 0,
     .nrClusters = 3,
     .isBigLittle = 1,
     .masks = {0x0f, 0xf0, 0x300, 0},
     .cpus = {4, 4, 2, 0}},
    {.name = "FourClustersPerClusterFile",
     .files = {{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "4\n"},
               {kTopo + "cpus_per_cluster", "c0 3\nc1 c\nc2 30\nc3 c0\n"}},
     .rc = 0,
     .nrClusters = 4,
     .isBigLittle = 1,
     .masks = {0x3, 0xc, 0x30, 0xc0},
     .cpus = {2, 2, 2, 2}},
    {.name = "FourClustersLittleMaskOnly",
     .files = {{kTopo + "is_big_little", "0\n"},
               {kTopo + "nr_clusters", "4\n"},
               {kTopo + "little_cpumask", "f\n"}},
     .rc = 0,
     .nrClusters = 4,
     .isBigLittle = 0,
     .masks = {0x0f, 0, 0, 0},
     .cpus = {4, 0, 0, 0}},
    {.name = "PerClusterFileWinsOverMaskFiles",
     .files = {{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "cpus_per_cluster", "c0 3\nc1 c\n"},
               {kTopo + "little_cpumask", "0f\n"},
               {kTopo + "big_cpumask", "f0\n"}},
     .rc = 0,
     .nrClusters = 2,
     .isBigLittle = 1,
     .masks = {0x3, 0xc, 0, 0},
     .cpus = {2, 2, 0, 0}},
    {.name = "PerClusterFileShorterThanClusters",
     .files = {{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "cpus_per_cluster", "cluster0: f\n"}},
     .rc = 0,
     .nrClusters = 2,
     .isBigLittle = 1,
     .masks = {0x0f, 0, 0, 0},
     .cpus = {4, 0, 0, 0}},
    {.name = "PerClusterFileLongerThanClusters",
     .files = {{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "1\n"},
               {kTopo + "cpus_per_cluster", "cluster0: f\ncluster1: f0\n"}},
     .rc = 0,
     .nrClusters = 1,
     .isBigLittle = 1,
     .masks = {0x0f, 0, 0, 0},
     .cpus = {4, 0, 0, 0}},
    {.name = "PerClusterFileStopsAtNonNumber",
     .files = {{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "3\n"},
               {kTopo + "cpus_per_cluster", "cluster0: f\ncluster1: zz\ncluster2: 300\n"}},
     .rc = 0,
     .nrClusters = 3,
     .isBigLittle = 1,
     .masks = {0x0f, 0, 0, 0},
     .cpus = {4, 0, 0, 0}},
    {.name = "LittleMaskOnly",
     .files = {{kTopo + "is_big_little", "0\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "little_cpumask", "3\n"},
               {kTopo + "big_cpumask", "f0\n"}},
     .rc = 0,
     .nrClusters = 2,
     .isBigLittle = 0,
     .masks = {0x3, 0, 0, 0},
     .cpus = {2, 0, 0, 0}},
    {.name = "BigLittleMaskFiles",
     .files = {{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "little_cpumask", "0f\n"},
               {kTopo + "big_cpumask", "f0\n"}},
     .rc = 0,
     .nrClusters = 2,
     .isBigLittle = 1,
     .masks = {0x0f, 0xf0, 0, 0},
     .cpus = {4, 4, 0, 0}},
    {.name = "BigLittleOneClusterReadsLittleOnly",
     .files = {{kTopo + "is_big_little", "2\n"},
               {kTopo + "nr_clusters", "1\n"},
               {kTopo + "little_cpumask", "0f\n"}},
     .rc = 0,
     .nrClusters = 1,
     .isBigLittle = 2,
     .masks = {0x0f, 0, 0, 0},
     .cpus = {4, 0, 0, 0}},
    {.name = "BigLittleThreeClustersFailsAfterTwoMasks",
     .files = {{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "3\n"},
               {kTopo + "little_cpumask", "0f\n"},
               {kTopo + "big_cpumask", "f0\n"}},
     .rc = -1,
     .nrClusters = 3,
     .isBigLittle = 1,
     .masks = {0x0f, 0xf0, 0, 0}},
    {.name = "BigLittleMissingBigMask",
     .files = {{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "little_cpumask", "0f\n"}},
     .rc = -1,
     .nrClusters = 2,
     .isBigLittle = 1,
     .masks = {0x0f, 0, 0, 0}},
    {.name = "MissingLittleMask",
     .files = {{kTopo + "is_big_little", "0\n"}, {kTopo + "nr_clusters", "1\n"}},
     .rc = -1,
     .nrClusters = 1,
     .isBigLittle = 0,
     .masks = {0, 0, 0, 0}},
    {.name = "SplitsFullByte",
     .files = {{kTopo + "is_big_little", "0\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "little_cpumask", "ff\n"},
               {kTopo + "big_cpumask", "00\n"}},
     .rc = 0,
     .nrClusters = 2,
     .isBigLittle = 0,
     .masks = {0x0f, 0xf0, 0, 0},
     .cpus = {4, 4, 0, 0}},
    {.name = "SplitReplacesPerClusterSecondMask",
     .files = {{kTopo + "is_big_little", "0\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "cpus_per_cluster", "c0 ff\nc1 f00\n"}},
     .rc = 0,
     .nrClusters = 2,
     .isBigLittle = 0,
     .masks = {0x0f, 0xf0, 0, 0},
     .cpus = {4, 4, 0, 0}},
    {.name = "SplitsFullByteAtThreeClusters",
     .files = {{kTopo + "is_big_little", "0\n"},
               {kTopo + "nr_clusters", "3\n"},
               {kTopo + "cpus_per_cluster", "c0 ff\nc1 f00\nc2 f000\n"}},
     .rc = 0,
     .nrClusters = 3,
     .isBigLittle = 0,
     .masks = {0x0f, 0xf0, 0xf000, 0},
     .cpus = {4, 4, 4, 0}},
    {.name = "SplitsFullByteAtFourClusters",
     .files = {{kTopo + "is_big_little", "0\n"},
               {kTopo + "nr_clusters", "4\n"},
               {kTopo + "little_cpumask", "ff\n"}},
     .rc = 0,
     .nrClusters = 4,
     .isBigLittle = 0,
     .masks = {0x0f, 0xf0, 0, 0},
     .cpus = {4, 4, 0, 0}},
    {.name = "NoSplitForOneCluster",
     .files = {{kTopo + "is_big_little", "0\n"},
               {kTopo + "nr_clusters", "1\n"},
               {kTopo + "little_cpumask", "ff\n"}},
     .rc = 0,
     .nrClusters = 1,
     .isBigLittle = 0,
     .masks = {0xff, 0, 0, 0},
     .cpus = {8, 0, 0, 0}},
    {.name = "NoSplitForBigLittle",
     .files = {{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "cpus_per_cluster", "c0 ff\nc1 f00\n"}},
     .rc = 0,
     .nrClusters = 2,
     .isBigLittle = 1,
     .masks = {0xff, 0xf00, 0, 0},
     .cpus = {8, 4, 0, 0}},
    {.name = "NoSplitForOtherMask",
     .files = {{kTopo + "is_big_little", "0\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "cpus_per_cluster", "c0 1ff\nc1 e00\n"}},
     .rc = 0,
     .nrClusters = 2,
     .isBigLittle = 0,
     .masks = {0x1ff, 0xe00, 0, 0},
     .cpus = {9, 3, 0, 0}},
    {.name = "CountsOnlyBitsBelowSixteen",
     .files = {{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "cpus_per_cluster", "c0 1ffff\nc1 ffff0000\n"}},
     .rc = 0,
     .nrClusters = 2,
     .isBigLittle = 1,
     .masks = {0x1ffff, 0xffff0000, 0, 0},
     .cpus = {16, 0, 0, 0}},
    {.name = "UnreadableFlagCountsAsNotBigLittle",
     .files = {{kTopo + "is_big_little", "yes\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "little_cpumask", "ff\n"}},
     .rc = 0,
     .nrClusters = 2,
     .isBigLittle = 0,
     .masks = {0x0f, 0xf0, 0, 0},
     .cpus = {4, 4, 0, 0}},
    {.name = "ClusterCountZero",
     .files = {{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "0\n"},
               {kTopo + "cpus_per_cluster", "c0 f\n"}},
     .rc = -1,
     .nrClusters = 0,
     .isBigLittle = 1},
    {.name = "ClusterCountFive",
     .files = {{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "5\n"},
               {kTopo + "cpus_per_cluster", "c0 f\n"}},
     .rc = -1,
     .nrClusters = 5,
     .isBigLittle = 1},
    {.name = "ClusterCountNegative",
     .files = {{kTopo + "is_big_little", "3\n"},
               {kTopo + "nr_clusters", "-1\n"},
               {kTopo + "cpus_per_cluster", "c0 f\n"}},
     .rc = -1,
     .nrClusters = -1,
     .isBigLittle = 3},
    {.name = "EmptyClusterCount",
     .files = {{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", ""},
               {kTopo + "cpus_per_cluster", "c0 f\n"}},
     .rc = -1,
     .nrClusters = 0,
     .isBigLittle = 1},
    {.name = "MissingClusterCount",
     .files = {{kTopo + "is_big_little", "1\n"}, {kTopo + "cpus_per_cluster", "c0 f\n"}},
     .rc = -1,
     .nrClusters = 0,
     .isBigLittle = 1},
    {.name = "MissingFlag",
     .files = {{kTopo + "nr_clusters", "2\n"},
               {kTopo + "cpus_per_cluster", "c0 f\nc1 f0\n"},
               {kTopo + "little_cpumask", "0f\n"},
               {kTopo + "big_cpumask", "f0\n"}},
     .rc = -1,
     .nrClusters = 0,
     .isBigLittle = 0},
};

class TopologyCases : public TopologyTest, public ::testing::WithParamInterface<TopoCase> {};

// Nothing outside the topology fields is written, and nr_cpus only on success.
TEST_P(TopologyCases, FillsTheTopologyFields) {
  const TopoCase& c = GetParam();
  tree_.write(c.files);
  VCodecCPUInfo info{};
  ASSERT_EQ(c.rc, VCodecQueryCPUTopoInfo(&info));
  VCodecCPUInfo expected{};
  expected.nr_clusters = c.nrClusters;
  expected.is_big_little = c.isBigLittle;
  for (int i = 0; i < VCODEC_MAX_CLUSTERS; ++i) {
    expected.cpumask[i] = c.masks[i];
    expected.nr_cpus[i] = c.cpus[i];
  }
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
}

INSTANTIATE_TEST_SUITE_P(Cases, TopologyCases, ::testing::ValuesIn(kTopoCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(TopologyTest, LeavesFieldsItDoesNotReachOnAnUnclearedRecord) {
  tree_.write({{kTopo + "is_big_little", "0\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "little_cpumask", "3\n"}});
  VCodecCPUInfo info = patternedRecord();
  ASSERT_EQ(0, VCodecQueryCPUTopoInfo(&info));
  VCodecCPUInfo expected = patternedRecord();
  expected.is_big_little = 0;
  expected.nr_clusters = 2;
  expected.cpumask[0] = 0x3;
  expected.nr_cpus[0] = 2;
  expected.nr_cpus[1] = 8;  // bits 0..15 of the pattern left in cpumask[1]
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
}

TEST_F(TopologyTest, UnconvertedCountKeepsTheRecordsValue) {
  tree_.write({{kTopo + "is_big_little", "\n"},
               {kTopo + "nr_clusters", "x\n"},
               {kTopo + "cpus_per_cluster", "c0 f\nc1 f0\n"}});
  VCodecCPUInfo info{};
  info.nr_clusters = 2;
  info.is_big_little = 1;
  ASSERT_EQ(0, VCodecQueryCPUTopoInfo(&info));
  VCodecCPUInfo expected{};
  expected.nr_clusters = 2;
  expected.is_big_little = 1;
  expected.cpumask[0] = 0x0f;
  expected.cpumask[1] = 0xf0;
  expected.nr_cpus[0] = expected.nr_cpus[1] = 4;
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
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
  VCodecCPUInfo expected{};
  expected.is_big_little = 1;
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
}

TEST_F(TopologyTest, SplitsTheCapturedNonBigLittleDevice) {
  ScopedPaths device(deviceDir("xperia-c4-dual"));
  VCodecCPUInfo info{};
  ASSERT_EQ(0, VCodecQueryCPUTopoInfo(&info));
  // Its little mask reads ff and its big mask 00.
  VCodecCPUInfo expected{};
  expected.nr_clusters = 2;
  expected.cpumask[0] = 0x0f;
  expected.cpumask[1] = 0xf0;
  expected.nr_cpus[0] = expected.nr_cpus[1] = 4;
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
}

}  // namespace
