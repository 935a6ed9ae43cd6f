// SPDX-License-Identifier: Apache-2.0
#include "print/summary.h"

#include <gtest/gtest.h>

#include <optional>

#include "facts/next_step.h"
#include "glance_fixture.h"

namespace {

TEST(SummaryTest, AWorkingDeviceIsItsResultAndClusters) {
  // The line gives each cluster's count of points and its highest one: five points led by 1840000
  // kHz read "5 OPPs 1.84 GHz".
  const Report r = glanceReport(
      {0x0f, 0xf0},
      {{1840000, 1500000, 1200000, 900000, 600000}, {2360000, 2000000, 1600000, 1200000, 800000}},
      {1, 2}, {{0xd03, 53}, {0xd09, 73}});
  EXPECT_EQ(
      "0 ok: 2 clusters: 0-3 Cortex-A53 5 OPPs 1.84 GHz rank 1 | 4-7 Cortex-A73 5 OPPs 2.36 GHz "
      "rank 2",
      summaryLine(r, "caps/phone"));
}

TEST(SummaryTest, CpusAreWrittenAsTheKernelWritesCpuLists) {
  // 0x0d is binary 1101, CPUs 0, 2 and 3, written "0,2-3"; 0x1f00 is bits 8 to 12. One point each
  // also checks the singular "1 OPP".
  const Report r =
      glanceReport({0x0d, 0x1f00}, {{1000000}, {2000000}}, {1, 2}, {{0xd05, 55}, {0xd0b, 76}});
  EXPECT_EQ(
      "0 ok: 2 clusters: 0,2-3 Cortex-A55 1 OPP 1.00 GHz rank 1 | 8-12 Cortex-A76 1 OPP 2.00 GHz "
      "rank 2",
      summaryLine(r, ""));
}

TEST(SummaryTest, AFailureGivesItsCauseTheRecordSoFarAndTheNextStep) {
  // The second cluster has no points, which the line must say in words, and capacities of 0 leave
  // the rank out.
  Report r =
      glanceReport({0x0f, 0xf0}, {{1800000, 900000}, {}}, {0, 0}, {{0xd05, 55}, {0xd0b, 76}});
  r.result = VCODEC_CPUINFO_ERR_OPP_TABLE;
  Failure f;
  f.stage = Stage::kOperatingPoints;
  f.cause = Cause::kFileMissing;
  // The summary drops the leading /sys/devices/system/cpu/ and starts the path at cpu4.
  f.path = "/sys/devices/system/cpu/cpu4/cpufreq/scaling_available_frequencies";
  f.cluster = 1;
  r.failure = f;
  EXPECT_EQ(
      "-3 VCODEC_CPUINFO_ERR_OPP_TABLE: file-missing cpu4/cpufreq/scaling_available_frequencies "
      "(cluster 1): 2 clusters: 0-3 Cortex-A55 2 OPPs 1.80 GHz | 4-7 Cortex-A76 operating points "
      "not read | next: oal-cpuinfo plan --root dump",
      summaryLine(r, "dump"));
}

TEST(SummaryTest, ATopologyFailureClaimsNoOperatingPoints) {
  // The third mask is 0: the cluster counts towards "3 clusters" but has no CPUs to list, so it
  // gets no part of its own. As the failure lies in the topology stage, the empty point lists are
  // not reported as unread.
  Report r = glanceReport({0x0f, 0x70, 0}, {{}, {}, {}}, {0, 0, 0}, {{0xd05, 55}, {0xd05, 55}});
  r.result = VCODEC_CPUINFO_ERR_TOPOLOGY;
  Failure f;
  f.stage = Stage::kTopology;
  f.cause = Cause::kTooManyClustersForBigLittle;
  f.cluster = 2;
  r.failure = f;
  EXPECT_EQ(
      "-2 VCODEC_CPUINFO_ERR_TOPOLOGY: too-many-clusters-for-big-little (cluster 2): 3 clusters: "
      "0-3 Cortex-A55 | 4-6 Cortex-A55 | next: oal-cpuinfo plan",
      summaryLine(r, ""));
}

TEST(SummaryTest, APowerManagersValuesAreShownAsTheyStand) {
  // The values are not rescaled by guesswork: 1300 is divided as kHz like the rest, giving 0.0013,
  // which prints as 0.00 GHz.
  const Report r = glanceReport({0x0f}, {{1300, 600}}, {1}, {{0xd04, 35}});
  EXPECT_EQ("0 ok: 1 cluster: 0-3 Cortex-A35 2 OPPs 0.00 GHz rank 1", summaryLine(r, ""));
}

struct TreeCase {
  const char* name;
  bool overlay;
  // Empty while overlay is true means an overlay that does not say which root it was made from;
  // the line then reads "a plan's overlay".
  std::optional<std::string> overlay_of;
  bool kit;
  std::string line;
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

// The part of the line that the cases share. It must match the report built in
// MarkATreeThatIsNoPhones, and must be defined before kTreeCases, whose initialisers append it.
const std::string kClusters = ": 1 cluster: 0-3 Cortex-A55 1 OPP 1.00 GHz rank 1";

// Control characters and bytes that are not text come out as escapes, so a root's name cannot
// steer the terminal: the byte 0x1b is written \e. A root of 1000 characters keeps its first and
// last 120 around "...", 243 in all.
const TreeCase kTreeCases[] = {
    {"APhonesTree", false, {}, false, "0 ok" + kClusters},
    {"OverlayOfItsRoot", true, "caps/pixel-8.tar.gz", false,
     "0 ok (overlay of caps/pixel-8.tar.gz)" + kClusters},
    {"OverlayThatNamesNoRoot", true, {}, false, "0 ok (a plan's overlay)" + kClusters},
    {"KitFolder", false, {}, true, "0 ok (kit folder)" + kClusters},
    {"BothAtOnce", true, "/", true, "0 ok (overlay of /, kit folder)" + kClusters},
    {"AnOverlaysRootIsEscaped", true, "a\tb\x1b[2J\xff", false,
     "0 ok (overlay of a\\tb\\e[2J\\xff)" + kClusters},
    {"ALongOverlayRootIsShortened", true, std::string(1000, 'r'), false,
     "0 ok (overlay of " + std::string(120, 'r') + "..." + std::string(120, 'r') + ")" + kClusters},
};

class SummaryTrees : public ::testing::TestWithParam<TreeCase> {};

TEST_P(SummaryTrees, MarkATreeThatIsNoPhones) {
  Report r = glanceReport({0x0f}, {{1000000}}, {1}, {{0xd05, 55}});
  r.overlay = GetParam().overlay;
  r.overlay_of = GetParam().overlay_of;
  r.kit = GetParam().kit;
  // The root "x" does not show up in the line, because a successful report has no next step to put
  // it in.
  EXPECT_EQ(GetParam().line, summaryLine(r, "x"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SummaryTrees, ::testing::ValuesIn(kTreeCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(SummaryTest, TheNextStepsRootIsOneWordToTheShell) {
  Report failed;
  failed.result = VCODEC_CPUINFO_ERR_CAPACITY;
  // Plain words stay bare and the rest go in single quotes, where the shell expands nothing. A
  // single quote cannot stand inside them, so it's closes the quotes, adds \' and opens them
  // again: 'it'\''s'.
  for (const auto& [root, command] : std::vector<std::pair<std::string, std::string>>{
           {"", "oal-cpuinfo plan"},
           {"caps/pixel-8.tar.gz", "oal-cpuinfo plan --root caps/pixel-8.tar.gz"},
           {"my phone", "oal-cpuinfo plan --root 'my phone'"},
           {"it's", "oal-cpuinfo plan --root 'it'\\''s'"},
           {"$(rm -rf x)", "oal-cpuinfo plan --root '$(rm -rf x)'"},
           {"-", "oal-cpuinfo plan --root -"}}) {
    EXPECT_EQ(command, nextStep(failed, root)) << root;
  }
  // A report left at its defaults has no next step, even with a root given.
  EXPECT_FALSE(nextStep(Report{}, "x"));
}

}  // namespace
