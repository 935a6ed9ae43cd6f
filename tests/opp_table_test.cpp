// SPDX-License-Identifier: Apache-2.0
#include <string.h>

#include "jpeg_oal.h"
#include "support/kernel_tree.h"

namespace {

const std::string kPpm = "proc/ppm/dump_cluster_";
std::string ppm(int cluster) { return kPpm + std::to_string(cluster) + "_dvfs_table"; }
std::string saf(int cpu) {
  return kCpuDir + "cpu" + std::to_string(cpu) + "/cpufreq/scaling_available_frequencies";
}
std::string affected(int cpu) {
  return kCpuDir + "cpu" + std::to_string(cpu) + "/cpufreq/affected_cpus";
}
const std::string kOppidxLL = "proc/cpufreq/ZQ_CPU_DVFS_LL/cpufreq_oppidx";
const std::string kOppidxL = "proc/cpufreq/ZQ_CPU_DVFS_L/cpufreq_oppidx";
const std::string kOppidxB = "proc/cpufreq/ZQ_CPU_DVFS_B/cpufreq_oppidx";
const std::string kOppidxAll = "proc/cpufreq/cpufreq_oppidx";

// "first first-1 ... " with count values, each followed by a space as the kernel prints them.
std::string valueList(int first, int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += std::to_string(first - k) + " ";
  return text + "\n";
}

constexpr int32_t kPattern = static_cast<int32_t>(0xA5A5A5A5);

// A record with the given topology and every other word set to the pattern.
VCodecCPUInfo patterned(int32_t clusters, std::vector<uint32_t> masks = {}) {
  VCodecCPUInfo info;
  memset(&info, 0xA5, sizeof info);
  info.nr_clusters = clusters;
  for (size_t i = 0; i < masks.size(); ++i) info.cpumask[i] = masks[i];
  return info;
}

// Whether every word outside nr_opps and opp_table is as it was.
bool onlyOppFieldsChanged(const VCodecCPUInfo& before, const VCodecCPUInfo& after) {
  VCodecCPUInfo a = before, b = after;
  memset(a.nr_opps, 0, sizeof a.nr_opps);
  memset(b.nr_opps, 0, sizeof b.nr_opps);
  memset(a.opp_table, 0, sizeof a.opp_table);
  memset(b.opp_table, 0, sizeof b.opp_table);
  return memcmp(&a, &b, sizeof a) == 0;
}

bool rowIs(const int32_t* row, int from, int to, int32_t value) {
  for (int j = from; j < to; ++j) {
    if (row[j] != value) return false;
  }
  return true;
}

class OppTableTest : public KernelTreeTest {};

using Reader = int32_t (*)(VCodecCPUInfo*);

TEST_F(OppTableTest, NoClustersWritesNothing) {
  const struct {
    const char* name;
    Reader reader;
    int32_t clusters;
    int32_t rc;
  } cases[] = {
      {"ppm0", VCodecQueryOPPTableFromPPM, 0, 0},
      {"saf0", VCodecQueryOPPTableFromScalingAvailableFrequencies, 0, 0},
      {"idx0", VCodecQueryOPPTableFromCPUFreqOppidx, 0, 0},
      {"ppm-1", VCodecQueryOPPTableFromPPM, -1, 0},
      {"saf-1", VCodecQueryOPPTableFromScalingAvailableFrequencies, -1, 0},
      {"idx-1", VCodecQueryOPPTableFromCPUFreqOppidx, -1, -1},
  };
  tree_.write({{ppm(0), "1 2\n"}, {saf(0), "1 2\n"}, {affected(0), "0\n"}, {kOppidxLL, "(1)\n"}});
  for (const auto& c : cases) {
    VCodecCPUInfo info = patterned(c.clusters);
    const VCodecCPUInfo before = info;
    EXPECT_EQ(c.rc, c.reader(&info)) << c.name;
    EXPECT_EQ(0, memcmp(&before, &info, sizeof info)) << c.name;
  }
}

// ---- value lists: the power-manager reader

TEST_F(OppTableTest, PpmReadsEachClustersDumpInFileOrder) {
  tree_.write({{ppm(0), "1500000 1200000 1500000\n"}, {ppm(1), "-5\n+7 8"}});
  VCodecCPUInfo info = patterned(2);
  const VCodecCPUInfo before = info;
  ASSERT_EQ(0, VCodecQueryOPPTableFromPPM(&info));
  EXPECT_EQ(3, info.nr_opps[0]);
  EXPECT_EQ(1500000, info.opp_table[0][0]);
  EXPECT_EQ(1200000, info.opp_table[0][1]);
  EXPECT_EQ(1500000, info.opp_table[0][2]);
  EXPECT_TRUE(rowIs(info.opp_table[0], 3, 32, kPattern)) << "the reader cleared its row";
  EXPECT_EQ(3, info.nr_opps[1]);
  EXPECT_EQ(-5, info.opp_table[1][0]);
  EXPECT_EQ(7, info.opp_table[1][1]);
  EXPECT_EQ(8, info.opp_table[1][2]);
  EXPECT_EQ(kPattern, info.nr_opps[2]);
  EXPECT_TRUE(rowIs(info.opp_table[2], 0, 32, kPattern));
  EXPECT_TRUE(onlyOppFieldsChanged(before, info));
}

TEST_F(OppTableTest, PpmKeepsTheFirst32Values) {
  tree_.write(ppm(0), valueList(2000000, 40));
  VCodecCPUInfo info = patterned(1);
  ASSERT_EQ(0, VCodecQueryOPPTableFromPPM(&info));
  EXPECT_EQ(32, info.nr_opps[0]);
  EXPECT_EQ(2000000, info.opp_table[0][0]);
  EXPECT_EQ(2000000 - 31, info.opp_table[0][31]);
}

TEST_F(OppTableTest, PpmStopsAtANonNumberAndGoesOn) {
  tree_.write({{ppm(0), "10 20 kHz 30\n"}, {ppm(1), ""}, {ppm(2), "abc\n"}, {ppm(3), "4\n"}});
  VCodecCPUInfo info = patterned(4);
  ASSERT_EQ(0, VCodecQueryOPPTableFromPPM(&info));
  EXPECT_EQ(2, info.nr_opps[0]);
  EXPECT_EQ(20, info.opp_table[0][1]);
  EXPECT_EQ(kPattern, info.opp_table[0][2]);
  EXPECT_EQ(0, info.nr_opps[1]);
  EXPECT_TRUE(rowIs(info.opp_table[1], 0, 32, kPattern));
  EXPECT_EQ(0, info.nr_opps[2]);
  EXPECT_EQ(1, info.nr_opps[3]);
}

TEST_F(OppTableTest, PpmFailsAtTheFirstMissingDump) {
  tree_.write({{ppm(0), "1 2\n"}, {ppm(2), "3\n"}});
  VCodecCPUInfo info = patterned(3);
  ASSERT_EQ(-1, VCodecQueryOPPTableFromPPM(&info));
  EXPECT_EQ(2, info.nr_opps[0]);
  EXPECT_EQ(0, info.nr_opps[1]);
  EXPECT_TRUE(rowIs(info.opp_table[1], 0, 32, kPattern));
  EXPECT_EQ(kPattern, info.nr_opps[2]);
  EXPECT_TRUE(rowIs(info.opp_table[2], 0, 32, kPattern));
}

TEST_F(OppTableTest, FifthClusterCountsAsAMissingFile) {
  tree_.write({{ppm(0), "1\n"}, {ppm(1), "1\n"}, {ppm(2), "1\n"}, {ppm(3), "1\n"}});
  for (int cpu : {0, 1, 2, 3}) {
    tree_.write(saf(cpu), "9\n");
    tree_.write(affected(cpu), std::to_string(cpu) + "\n");
  }
  const struct {
    Reader reader;
    std::vector<uint32_t> masks;
  } readers[] = {{VCodecQueryOPPTableFromPPM, {}},
                 {VCodecQueryOPPTableFromScalingAvailableFrequencies, {1, 2, 4, 8}}};
  for (const auto& r : readers) {
    VCodecCPUInfo info = patterned(5, r.masks);
    const VCodecCPUInfo before = info;
    EXPECT_EQ(-1, r.reader(&info));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(1, info.nr_opps[i]) << "cluster " << i;
    EXPECT_TRUE(onlyOppFieldsChanged(before, info)) << "wrote past the fourth cluster";
  }
}

// ---- cpufreq's available frequencies, behind the affected-CPU check

TEST_F(OppTableTest, ScalingReadsTheFirstCpuOfEachCluster) {
  tree_.write({{saf(0), "300000 600000 \n"},
               {affected(0), "0 1 2 3\n"},
               {saf(4), "800000 \n"},
               {affected(4), "4 5\n"},
               {saf(1), "1 \n"},
               {affected(1), "1\n"}});
  VCodecCPUInfo info = patterned(2, {0x0f, 0xf0});
  const VCodecCPUInfo before = info;
  ASSERT_EQ(0, VCodecQueryOPPTableFromScalingAvailableFrequencies(&info));
  EXPECT_EQ(2, info.nr_opps[0]);
  EXPECT_EQ(300000, info.opp_table[0][0]);
  EXPECT_EQ(600000, info.opp_table[0][1]);
  EXPECT_EQ(kPattern, info.opp_table[0][2]);
  EXPECT_EQ(1, info.nr_opps[1]);
  EXPECT_EQ(800000, info.opp_table[1][0]);
  EXPECT_TRUE(onlyOppFieldsChanged(before, info));
}

TEST_F(OppTableTest, ScalingReadsCpuZeroForAnEmptyMask) {
  tree_.write({{saf(0), "5 6\n"}, {affected(0), "0\n"}, {saf(2), "7\n"}, {affected(2), "2\n"}});
  VCodecCPUInfo info = patterned(2, {0x0, 0x4});
  ASSERT_EQ(0, VCodecQueryOPPTableFromScalingAvailableFrequencies(&info));
  EXPECT_EQ(2, info.nr_opps[0]);
  EXPECT_EQ(5, info.opp_table[0][0]);
  EXPECT_EQ(7, info.opp_table[1][0]);
}

struct AffectedCase {
  const char* name;
  std::string list;  // affected_cpus of CPU 4; absent when empty and missing is set
  bool missing;
  int32_t rc;
};
void PrintTo(const AffectedCase& c, std::ostream* os) { *os << c.name; }

std::string numbers(int count, int value) {
  std::string text;
  for (int k = 0; k < count; ++k) text += std::to_string(value) + " ";
  return text;
}

const AffectedCase kAffectedCases[] = {
    {"ListsTheCpu", "4 5 6 7\n", false, 0},
    {"ListsTheCpuLast", "5 6 7 4\n", false, 0},
    {"CpuIsThe32ndValue", numbers(31, 5) + "4\n", false, 0},
    {"CpuAfter32OtherValues", numbers(32, 5) + "4\n", false, -1},
    {"CpuMissing", "5 6 7\n", false, -1},
    {"EmptyList", "\n", false, -1},
    {"CpuAfterText", "5 x 4\n", false, -1},
    {"NoAffectedFile", "", true, -1},
};

class AffectedCheck : public OppTableTest, public ::testing::WithParamInterface<AffectedCase> {};

TEST_P(AffectedCheck, AcceptsOnlyAListThatNamesTheCpu) {
  const AffectedCase& c = GetParam();
  tree_.write({{saf(0), "1 2\n"}, {affected(0), "0\n"}, {saf(4), "8 9 10\n"}});
  if (!c.missing) tree_.write(affected(4), c.list);
  VCodecCPUInfo info = patterned(2, {0x0f, 0xf0});
  EXPECT_EQ(c.rc, VCodecQueryOPPTableFromScalingAvailableFrequencies(&info));
  EXPECT_EQ(2, info.nr_opps[0]);
  EXPECT_EQ(c.rc == 0 ? 3 : 0, info.nr_opps[1]);
  EXPECT_EQ(c.rc == 0 ? 8 : kPattern, info.opp_table[1][0]);
}

INSTANTIATE_TEST_SUITE_P(Cases, AffectedCheck, ::testing::ValuesIn(kAffectedCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(OppTableTest, ScalingFailsWithoutAFrequencyList) {
  tree_.write({{saf(0), "1\n"}, {affected(0), "0\n"}, {affected(4), "4\n"}});
  VCodecCPUInfo info = patterned(3, {0x0f, 0xf0, 0x300});
  ASSERT_EQ(-1, VCodecQueryOPPTableFromScalingAvailableFrequencies(&info));
  EXPECT_EQ(1, info.nr_opps[0]);
  EXPECT_EQ(0, info.nr_opps[1]);
  EXPECT_TRUE(rowIs(info.opp_table[1], 0, 32, kPattern));
  EXPECT_EQ(kPattern, info.nr_opps[2]);
}

TEST_F(OppTableTest, ScalingFailsForAFirstCpuAboveFifteen) {
  tree_.write({{saf(0), "1\n"}, {affected(0), "0\n"}});
  VCodecCPUInfo info = patterned(2, {0x1, 0x10000});
  ASSERT_EQ(-1, VCodecQueryOPPTableFromScalingAvailableFrequencies(&info));
  EXPECT_EQ(1, info.nr_opps[0]);
  EXPECT_EQ(0, info.nr_opps[1]);
}

TEST_F(OppTableTest, ScalingOnCapturedDevices) {
  {
    // oppo-r15: two clusters with identical descending tables.
    ScopedPaths device(deviceDir("oppo-r15"));
    VCodecCPUInfo info = patterned(2, {0x0f, 0xf0});
    ASSERT_EQ(0, VCodecQueryOPPTableFromScalingAvailableFrequencies(&info));
    EXPECT_EQ(info.nr_opps[0], info.nr_opps[1]);
    EXPECT_GT(info.nr_opps[0], 0);
    EXPECT_EQ(0, memcmp(info.opp_table[0], info.opp_table[1],
                        sizeof(int32_t) * static_cast<size_t>(info.nr_opps[0])));
    EXPECT_GT(info.opp_table[0][0], info.opp_table[0][1]);
  }
  {
    // nexus9 lists 48 frequencies.
    ScopedPaths device(deviceDir("nexus9"));
    VCodecCPUInfo info = patterned(1, {0x3});
    ASSERT_EQ(0, VCodecQueryOPPTableFromScalingAvailableFrequencies(&info));
    EXPECT_EQ(32, info.nr_opps[0]);
  }
  {
    // meizu-pro-6: cpu0's affected list reads "4".
    ScopedPaths device(deviceDir("meizu-pro-6"));
    VCodecCPUInfo info = patterned(1, {0x0f});
    EXPECT_EQ(-1, VCodecQueryOPPTableFromScalingAvailableFrequencies(&info));
    EXPECT_EQ(0, info.nr_opps[0]);
  }
}

// ---- the operating-point index files

std::string oppidxText(int first, int count) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    text += "[" + std::to_string(k) + "] (" + std::to_string(first - k) + ") 1000mV\n";
  }
  return text;
}

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<int32_t> values;
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

const ParseCase kParseCases[] = {
    {"OneValuePerParenthesis", "OPP0 (1989000, 1025)\nOPP1 ( 1800000 )\n", {1989000, 1800000}},
    {"BeginsWithParenthesis", "(1500000)\n", {}},
    {"EndsRightAfterANumber", "a (5) b (6", {5, 6}},
    {"ParenthesisRightAfterTheClosingOne", "a (1)(2) (3)", {1}},
    {"NonNumberEndsTheParse", "a (1) b (x) c (3)", {1}},
    {"NoParenthesis", "nothing here\n", {}},
    {"Empty", "", {}},
    {"LongSkippedText",
     std::string(100000, 'x') + " (42) " + std::string(5000, 'y') + "(43)",
     {42, 43}},
    {"KeepsThe32ndAndStops", oppidxText(100, 40),
     [] {
       std::vector<int32_t> v;
       for (int k = 0; k < 32; ++k) v.push_back(100 - k);
       return v;
     }()},
};

class OppidxParse : public OppTableTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(OppidxParse, TakesTheFirstIntegerAfterEachParenthesis) {
  tree_.write(kOppidxLL, GetParam().text);
  VCodecCPUInfo info = patterned(1);
  ASSERT_EQ(0, VCodecQueryOPPTableFromCPUFreqOppidx(&info));
  const std::vector<int32_t>& want = GetParam().values;
  ASSERT_EQ(static_cast<int32_t>(want.size()), info.nr_opps[0]);
  for (size_t j = 0; j < want.size(); ++j) EXPECT_EQ(want[j], info.opp_table[0][j]) << j;
  EXPECT_TRUE(rowIs(info.opp_table[0], static_cast<int>(want.size()), 32, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, OppidxParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(OppTableTest, OppidxFirstRowWinsWhenEveryFileOpens) {
  tree_.write({{kOppidxLL, oppidxText(10, 2)},
               {kOppidxL, "empty\n"},
               {kOppidxB, oppidxText(30, 1)},
               {kOppidxAll, oppidxText(99, 5)}});
  VCodecCPUInfo info = patterned(3);
  ASSERT_EQ(0, VCodecQueryOPPTableFromCPUFreqOppidx(&info));
  EXPECT_EQ(2, info.nr_opps[0]);
  EXPECT_EQ(10, info.opp_table[0][0]);
  EXPECT_EQ(0, info.nr_opps[1]);
  EXPECT_TRUE(rowIs(info.opp_table[1], 0, 32, 0));
  EXPECT_EQ(30, info.opp_table[2][0]);
  EXPECT_EQ(kPattern, info.nr_opps[3]);
}

TEST_F(OppTableTest, OppidxFallsBackToTheSharedFile) {
  tree_.write({{kOppidxLL, oppidxText(10, 2)}, {kOppidxAll, oppidxText(99, 5)}});
  VCodecCPUInfo info = patterned(2);
  ASSERT_EQ(0, VCodecQueryOPPTableFromCPUFreqOppidx(&info));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(5, info.nr_opps[i]);
    EXPECT_EQ(99, info.opp_table[i][0]);
    EXPECT_TRUE(rowIs(info.opp_table[i], 5, 32, 0));
  }
}

TEST_F(OppTableTest, OppidxFourClustersFailInBothPasses) {
  tree_.write({{kOppidxLL, oppidxText(10, 2)},
               {kOppidxL, oppidxText(20, 2)},
               {kOppidxB, oppidxText(30, 2)},
               {kOppidxAll, oppidxText(99, 3)}});
  VCodecCPUInfo info = patterned(4);
  ASSERT_EQ(-1, VCodecQueryOPPTableFromCPUFreqOppidx(&info));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(3, info.nr_opps[i]);
    EXPECT_EQ(0, memcmp(info.opp_table[0], info.opp_table[i], sizeof info.opp_table[0]));
  }
  EXPECT_EQ(0, info.nr_opps[3]);
  EXPECT_TRUE(rowIs(info.opp_table[3], 0, 32, 0));
}

TEST_F(OppTableTest, OppidxRecordAfterASecondPassFailure) {
  // Row 0 ends at cluster 2 (k); row 1 fails at cluster 0 (m).
  tree_.write({{kOppidxLL, oppidxText(10, 2)}, {kOppidxL, oppidxText(20, 3)}});
  path_cpu_freq_oppidx_table[1][0] = "/nonexistent/cpufreq_oppidx";
  VCodecCPUInfo info = patterned(4);
  const VCodecCPUInfo before = info;
  ASSERT_EQ(-1, VCodecQueryOPPTableFromCPUFreqOppidx(&info));
  EXPECT_EQ(0, info.nr_opps[0]);
  EXPECT_TRUE(rowIs(info.opp_table[0], 0, 32, 0));
  EXPECT_EQ(3, info.nr_opps[1]);
  EXPECT_EQ(20, info.opp_table[1][0]);
  EXPECT_EQ(0, info.nr_opps[2]);
  EXPECT_TRUE(rowIs(info.opp_table[2], 0, 32, 0));
  EXPECT_EQ(kPattern, info.nr_opps[3]);
  EXPECT_TRUE(rowIs(info.opp_table[3], 0, 32, kPattern));
  EXPECT_TRUE(onlyOppFieldsChanged(before, info));
}

}  // namespace
