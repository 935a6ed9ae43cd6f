// SPDX-License-Identifier: Apache-2.0
// This program's own stages are what the query runs: each call goes through the dynamic
// symbol table, and the query reads the power-manager dumps itself.
#include <string.h>

#include <string>

#include "jpeg_oal.h"
#include "support/kernel_tree.h"

namespace {

std::string calls;  // one letter per stage call, in order
int32_t topologyResult = 0, scalingResult = 0, capacityResult = 0;

}  // namespace

extern "C" int32_t VCodecQueryCPUTopoInfo(VCodecCPUInfo* info) {
  calls += 'T';
  info->nr_clusters = 2;
  info->cpumask[0] = 0x3;
  info->cpumask[1] = 0xc;
  info->nr_cpus[0] = info->nr_cpus[1] = 2;
  return topologyResult;
}

extern "C" int32_t VCodecQueryOPPTableFromScalingAvailableFrequencies(VCodecCPUInfo* info) {
  calls += 'S';
  info->nr_opps[0] = info->nr_opps[1] = 1;
  info->opp_table[0][0] = 111;
  info->opp_table[1][0] = 222;
  return scalingResult;
}

extern "C" int32_t VCodecQueryOPPTableFromPPM(VCodecCPUInfo* /*info*/) {
  calls += 'P';
  return 0;
}

extern "C" int32_t VCodecQueryOPPTableFromCPUFreqOppidx(VCodecCPUInfo* /*info*/) {
  calls += 'O';
  return 0;
}

extern "C" int32_t VCodecQueryCPUCapacity(VCodecCPUInfo* info) {
  calls += 'C';
  info->capacity[0] = 7;
  return capacityResult;
}

namespace {

class InterposeStagesTest : public KernelTreeTest {
 protected:
  void SetUp() override {
    KernelTreeTest::SetUp();
    calls.clear();
    topologyResult = scalingResult = capacityResult = 0;
  }
};

TEST_F(InterposeStagesTest, QueryReadsTheDumpsItself) {
  // The tree has no cputopo files: only this program's topology can succeed.
  tree_.write({{"proc/ppm/dump_cluster_0_dvfs_table", "800000 600000\n"},
               {"proc/ppm/dump_cluster_1_dvfs_table", "900000\n"}});
  VCodecCPUInfo info;
  memset(&info, 0xA5, sizeof info);
  ASSERT_EQ(0, VCodecQueryCPUInfo(&info));
  EXPECT_EQ("TC", calls);
  EXPECT_EQ(2, info.nr_opps[0]);
  EXPECT_EQ(600000, info.opp_table[0][1]);
  EXPECT_EQ(900000, info.opp_table[1][0]);
  EXPECT_EQ(7, info.capacity[0]);
}

TEST_F(InterposeStagesTest, MissingDumpCallsTheCpufreqReaderOnce) {
  VCodecCPUInfo info{};
  ASSERT_EQ(0, VCodecQueryCPUInfo(&info));
  EXPECT_EQ("TSC", calls);
  EXPECT_EQ(222, info.opp_table[1][0]);
}

struct FailureCase {
  const char* name;
  int32_t* result;  // the stage that fails
  int32_t rc;
  const char* calls;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const FailureCase kFailureCases[] = {
    {.name = "Topology",
     .result = &topologyResult,
     .rc = VCODEC_CPUINFO_ERR_TOPOLOGY,
     .calls = "T"},
    {.name = "Cpufreq",
     .result = &scalingResult,
     .rc = VCODEC_CPUINFO_ERR_OPP_TABLE,
     .calls = "TS"},
    {.name = "Capacity",
     .result = &capacityResult,
     .rc = VCODEC_CPUINFO_ERR_CAPACITY,
     .calls = "TSC"},
};

class StageFailures : public InterposeStagesTest,
                      public ::testing::WithParamInterface<FailureCase> {};

// No dumps, so the cpufreq reader runs; a failing stage is the last one called.
TEST_P(StageFailures, EachHasItsResult) {
  *GetParam().result = 5;
  VCodecCPUInfo info{};
  EXPECT_EQ(GetParam().rc, VCodecQueryCPUInfo(&info));
  EXPECT_EQ(GetParam().calls, calls);
}

INSTANTIATE_TEST_SUITE_P(Stages, StageFailures, ::testing::ValuesIn(kFailureCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
