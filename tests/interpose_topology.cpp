// This program's own VCodecQueryCPUTopoInfo is the topology stage that the query runs.
#include <string.h>

#include "jpeg_oal.h"
#include "support/kernel_tree.h"

namespace {

int calls = 0;
int32_t result = 0;

}  // namespace

extern "C" int32_t VCodecQueryCPUTopoInfo(VCodecCPUInfo* info) {
  ++calls;
  info->nr_clusters = 1;
  info->cpumask[0] = 0x3;
  info->nr_cpus[0] = 2;
  return result;
}

namespace {

class InterposeTopologyTest : public KernelTreeTest {
 protected:
  void SetUp() override {
    KernelTreeTest::SetUp();
    calls = 0;
  }
};

TEST_F(InterposeTopologyTest, QueryRunsThisProgramsTopology) {
  // The tree holds no cputopo files, so the library's own reader would fail.
  tree_.write("proc/ppm/dump_cluster_0_dvfs_table", "800000 600000\n");
  result = 0;
  VCodecCPUInfo info;
  memset(&info, 0xA5, sizeof info);
  ASSERT_EQ(0, VCodecQueryCPUInfo(&info));
  EXPECT_EQ(1, calls);
  EXPECT_EQ(0x3u, info.cpumask[0]);
  EXPECT_EQ(2, info.nr_opps[0]);
  EXPECT_EQ(1, info.capacity[0]);
}

TEST_F(InterposeTopologyTest, ItsFailureIsTheQuerysTopologyFailure) {
  result = 7;
  VCodecCPUInfo info{};
  EXPECT_EQ(VCODEC_CPUINFO_ERR_TOPOLOGY, VCodecQueryCPUInfo(&info));
  EXPECT_EQ(1, calls);
}

}  // namespace
