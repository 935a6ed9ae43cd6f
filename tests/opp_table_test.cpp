// SPDX-License-Identifier: Apache-2.0
#include <string.h>

#include <fstream>

#include "jpeg_oal.h"
#include "support/kernel_tree.h"
#include "support/records.h"

namespace {

// Runs the three operating-point readers directly against small kernel trees, without the query
// around them, and checks what each leaves in the record. A test writes files under paths relative
// to the tree's root, prepares a record filled with a pattern, calls one reader and compares
// counts, rows and often the entire record. The pattern makes each write visible, which matters
// because the readers differ: the dump and cpufreq readers leave the unused end of a row alone,
// while the index reader sets it to zero. The record must carry its cluster count, and for the
// cpufreq reader its CPU masks, before the call.
const std::string kPpm = "proc/ppm/dump_cluster_";
std::string ppm(int cluster) { return kPpm + std::to_string(cluster) + "_dvfs_table"; }
// Takes a CPU number, not a cluster number as ppm() does: the cpufreq reader goes from a cluster
// to its first CPU and then to this file.
std::string saf(int cpu) {
  return kCpuDir + "cpu" + std::to_string(cpu) + "/cpufreq/scaling_available_frequencies";
}
std::string affected(int cpu) {
  return kCpuDir + "cpu" + std::to_string(cpu) + "/cpufreq/affected_cpus";
}
// The first three are the files of clusters 0, 1 and 2 in the index reader's first pass. The
// fourth is the one file that its second pass reads for each of those clusters.
const std::string kOppidxLL = "proc/cpufreq/ZQ_CPU_DVFS_LL/cpufreq_oppidx";
const std::string kOppidxL = "proc/cpufreq/ZQ_CPU_DVFS_L/cpufreq_oppidx";
const std::string kOppidxB = "proc/cpufreq/ZQ_CPU_DVFS_B/cpufreq_oppidx";
const std::string kOppidxAll = "proc/cpufreq/cpufreq_oppidx";

// "first first-1 ... " with count values, each followed by a space as the kernel prints them.
std::string valueList(int first, int count) {
  // For example, valueList(2000000, 40) runs from 2000000 down to 1999961. The values are all
  // different, so a skipped or shifted entry shows.
  std::string text;
  for (int k = 0; k < count; ++k) text += std::to_string(first - k) + " ";
  return text + "\n";
}

// As a signed number this is -1515870811, which no test file contains, so an entry that still
// holds it was not written.
constexpr int32_t kPattern = static_cast<int32_t>(0xA5A5A5A5);

// A record with the given topology and every other word set to the pattern.
VCodecCPUInfo patterned(int32_t clusters, const std::vector<uint32_t>& masks = {}) {
  // Only the masks given are set and the rest keep the pattern, so a reader that looks at a mask
  // beyond them works on a nonsense value. The list may not be longer than cpumask.
  VCodecCPUInfo info = patternedRecord();
  info.nr_clusters = clusters;
  for (size_t i = 0; i < masks.size(); ++i) info.cpumask[i] = masks[i];
  return info;
}

// before with the operating-point fields of after: what after must equal when a reader wrote
// nothing else.
VCodecCPUInfo withOppFieldsOf(const VCodecCPUInfo& before, const VCodecCPUInfo& after) {
  // The counts and rows come from the result itself, so this comparison says nothing about them.
  // Tests that use it check those fields separately.
  VCodecCPUInfo want = before;
  memcpy(want.nr_opps, after.nr_opps, sizeof want.nr_opps);
  memcpy(want.opp_table, after.opp_table, sizeof want.opp_table);
  return want;
}

// The range is half open: rowIs(row, 3, 32, v) looks at entries 3 to 31. An empty range, as when a
// row is full, counts as a match.
bool rowIs(const int32_t* row, int from, int to, int32_t value) {
  for (int j = from; j < to; ++j) {
    if (row[j] != value) return false;
  }
  return true;
}

class OppTableTest : public KernelTreeTest {};

using Reader = int32_t (*)(VCodecCPUInfo*);

// One reader called with a cluster count that leaves it nothing to do, and the code it returns.
struct NoClusterCase {
  const char* name;
  Reader reader;
  int32_t clusters;
  int32_t rc;
};
void PrintTo(const NoClusterCase& c, std::ostream* os) { *os << c.name; }

// Zero clusters is a success for all three readers. A negative count is still a success for the
// dump and cpufreq readers, but the index reader returns -1, so callers cannot treat the three
// alike here.
const NoClusterCase kNoClusterCases[] = {
    {.name = "PpmZero", .reader = VCodecQueryOPPTableFromPPM, .clusters = 0, .rc = 0},
    {.name = "ScalingZero",
     .reader = VCodecQueryOPPTableFromScalingAvailableFrequencies,
     .clusters = 0,
     .rc = 0},
    {.name = "OppidxZero", .reader = VCodecQueryOPPTableFromCPUFreqOppidx, .clusters = 0, .rc = 0},
    {.name = "PpmNegative", .reader = VCodecQueryOPPTableFromPPM, .clusters = -1, .rc = 0},
    {.name = "ScalingNegative",
     .reader = VCodecQueryOPPTableFromScalingAvailableFrequencies,
     .clusters = -1,
     .rc = 0},
    {.name = "OppidxNegative",
     .reader = VCodecQueryOPPTableFromCPUFreqOppidx,
     .clusters = -1,
     .rc = -1},
};

class NoClusters : public OppTableTest, public ::testing::WithParamInterface<NoClusterCase> {};

TEST_P(NoClusters, WriteNothing) {
  // Files for cluster 0 exist for each reader, so an untouched record is due to the count and not
  // to a missing file.
  tree_.write({{ppm(0), "1 2\n"}, {saf(0), "1 2\n"}, {affected(0), "0\n"}, {kOppidxLL, "(1)\n"}});
  VCodecCPUInfo info = patterned(GetParam().clusters);
  const VCodecCPUInfo before = info;
  EXPECT_EQ(GetParam().rc, GetParam().reader(&info));
  EXPECT_PRED_FORMAT2(RecordsEqual, before, info);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoClusters, ::testing::ValuesIn(kNoClusterCases),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- value lists: the power-manager reader

TEST_F(OppTableTest, PpmReadsEachClustersDumpInFileOrder) {
  // Repeated values stay and nothing is sorted. The second dump shows that a line break only
  // separates values and that both signs are accepted.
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
  // With a count of 2, the third cluster's fields must not be touched.
  EXPECT_EQ(kPattern, info.nr_opps[2]);
  EXPECT_TRUE(rowIs(info.opp_table[2], 0, 32, kPattern));
  EXPECT_PRED_FORMAT2(RecordsEqual, withOppFieldsOf(before, info), info);
}

TEST_F(OppTableTest, PpmKeepsTheFirst32Values) {
  // Forty values are offered to a row of 32. Entry 31 is the 32nd value, 1999969, and the other
  // eight are dropped without an error.
  tree_.write(ppm(0), valueList(2000000, 40));
  VCodecCPUInfo info = patterned(1);
  ASSERT_EQ(0, VCodecQueryOPPTableFromPPM(&info));
  EXPECT_EQ(32, info.nr_opps[0]);
  EXPECT_EQ(2000000, info.opp_table[0][0]);
  EXPECT_EQ(2000000 - 31, info.opp_table[0][31]);
}

TEST_F(OppTableTest, PpmStopsAtANonNumberAndGoesOn) {
  // In the first dump, reading ends at "kHz", so the count is 2 and the 30 behind it is lost. A
  // dump that opens but starts with text gives a count of 0 and no failure, and the reader still
  // reaches cluster 3.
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
  // Cluster 1 has no dump while cluster 2 has one. The reader sets the count of cluster 1 to 0,
  // leaves its row alone and returns, so cluster 2 keeps the pattern although its file could be
  // read.
  tree_.write({{ppm(0), "1 2\n"}, {ppm(2), "3\n"}});
  VCodecCPUInfo info = patterned(3);
  ASSERT_EQ(-1, VCodecQueryOPPTableFromPPM(&info));
  EXPECT_EQ(2, info.nr_opps[0]);
  EXPECT_EQ(0, info.nr_opps[1]);
  EXPECT_TRUE(rowIs(info.opp_table[1], 0, 32, kPattern));
  EXPECT_EQ(kPattern, info.nr_opps[2]);
  EXPECT_TRUE(rowIs(info.opp_table[2], 0, 32, kPattern));
}

// A reader given five clusters when the tables have room for four. The masks are needed only by
// the cpufreq reader, where 1, 2, 4 and 8 select CPUs 0 to 3.
struct FifthClusterCase {
  const char* name;
  Reader reader;
  std::vector<uint32_t> masks;
  int32_t firstValue;  // what each of the four clusters' files gives
};
void PrintTo(const FifthClusterCase& c, std::ostream* os) { *os << c.name; }

const FifthClusterCase kFifthClusterCases[] = {
    {.name = "Ppm", .reader = VCodecQueryOPPTableFromPPM, .masks = {}, .firstValue = 1},
    {.name = "Scaling",
     .reader = VCodecQueryOPPTableFromScalingAvailableFrequencies,
     .masks = {1, 2, 4, 8},
     .firstValue = 9},
};

class FifthCluster : public OppTableTest, public ::testing::WithParamInterface<FifthClusterCase> {};

TEST_P(FifthCluster, CountsAsAMissingFile) {
  // Both readers find valid files for clusters 0 to 3. The dumps hold 1 and the frequency lists 9,
  // so the value in the record also proves which source was read.
  tree_.write({{ppm(0), "1\n"}, {ppm(1), "1\n"}, {ppm(2), "1\n"}, {ppm(3), "1\n"}});
  for (int cpu : {0, 1, 2, 3}) {
    tree_.write(saf(cpu), "9\n");
    tree_.write(affected(cpu), std::to_string(cpu) + "\n");
  }
  VCodecCPUInfo info = patterned(5, GetParam().masks);
  VCodecCPUInfo expected = info;
  // The first four clusters are filled before the fifth fails. Comparing the full record then
  // shows that no count or row was written beyond the fourth.
  for (int i = 0; i < VCODEC_MAX_CLUSTERS; ++i) {
    expected.nr_opps[i] = 1;
    expected.opp_table[i][0] = GetParam().firstValue;
  }
  EXPECT_EQ(-1, GetParam().reader(&info));
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
}

INSTANTIATE_TEST_SUITE_P(Readers, FifthCluster, ::testing::ValuesIn(kFifthClusterCases),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- cpufreq's available frequencies, behind the affected-CPU check

TEST_F(OppTableTest, ScalingReadsTheFirstCpuOfEachCluster) {
  // Masks 0x0f and 0xf0 have CPU 0 and CPU 4 as their lowest bits. CPU 1 also belongs to the first
  // cluster and has valid files, but its single value 1 must not turn up.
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
  EXPECT_PRED_FORMAT2(RecordsEqual, withOppFieldsOf(before, info), info);
}

TEST_F(OppTableTest, ScalingReadsCpuZeroForAnEmptyMask) {
  tree_.write({{saf(0), "5 6\n"}, {affected(0), "0\n"}, {saf(2), "7\n"}, {affected(2), "2\n"}});
  // A mask without bits is no error: the reader falls back to CPU 0, whose files give 5 and 6.
  // Mask 0x4 leads to CPU 2 as usual.
  VCodecCPUInfo info = patterned(2, {0x0, 0x4});
  ASSERT_EQ(0, VCodecQueryOPPTableFromScalingAvailableFrequencies(&info));
  EXPECT_EQ(2, info.nr_opps[0]);
  EXPECT_EQ(5, info.opp_table[0][0]);
  EXPECT_EQ(7, info.opp_table[1][0]);
}

// The flag missing alone decides whether the file is written. A file that exists but names no CPU
// is a separate case.
struct AffectedCase {
  const char* name;
  std::string list;  // affected_cpus of CPU 4; absent when empty and missing is set
  bool missing;
  int32_t rc;
};
void PrintTo(const AffectedCase& c, std::ostream* os) { *os << c.name; }

// The trailing space lets a further number be appended: numbers(3, 5) + "4" reads as 5 5 5 4.
std::string numbers(int count, int value) {
  std::string text;
  for (int k = 0; k < count; ++k) text += std::to_string(value) + " ";
  return text;
}

// The check takes in at most 32 values. After 31 fives, the 4 is the 32nd value and is found;
// after 32 fives it comes too late and the cluster is refused. Text ends the list as well, so the
// 4 in "5 x 4" is not seen.
const AffectedCase kAffectedCases[] = {
    {.name = "ListsTheCpu", .list = "4 5 6 7\n", .missing = false, .rc = 0},
    {.name = "ListsTheCpuLast", .list = "5 6 7 4\n", .missing = false, .rc = 0},
    {.name = "CpuIsThe32ndValue", .list = numbers(31, 5) + "4\n", .missing = false, .rc = 0},
    {.name = "CpuAfter32OtherValues", .list = numbers(32, 5) + "4\n", .missing = false, .rc = -1},
    {.name = "CpuMissing", .list = "5 6 7\n", .missing = false, .rc = -1},
    {.name = "EmptyList", .list = "\n", .missing = false, .rc = -1},
    {.name = "CpuAfterText", .list = "5 x 4\n", .missing = false, .rc = -1},
    {.name = "NoAffectedFile", .list = "", .missing = true, .rc = -1},
};

class AffectedCheck : public OppTableTest, public ::testing::WithParamInterface<AffectedCase> {};

TEST_P(AffectedCheck, AcceptsOnlyAListThatNamesTheCpu) {
  const AffectedCase& c = GetParam();
  // Cluster 0 is complete and CPU 4 has a frequency list, which leaves CPU 4's affected list as
  // the only thing that can change the result.
  tree_.write({{saf(0), "1 2\n"}, {affected(0), "0\n"}, {saf(4), "8 9 10\n"}});
  if (!c.missing) tree_.write(affected(4), c.list);
  VCodecCPUInfo info = patterned(2, {0x0f, 0xf0});
  EXPECT_EQ(c.rc, VCodecQueryOPPTableFromScalingAvailableFrequencies(&info));
  EXPECT_EQ(2, info.nr_opps[0]);
  // When the check fails, the count is 0 and the row still has the pattern, so the frequency list
  // was not stored first and withdrawn later.
  EXPECT_EQ(c.rc == 0 ? 3 : 0, info.nr_opps[1]);
  EXPECT_EQ(c.rc == 0 ? 8 : kPattern, info.opp_table[1][0]);
}

INSTANTIATE_TEST_SUITE_P(Cases, AffectedCheck, ::testing::ValuesIn(kAffectedCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(OppTableTest, ScalingFailsWithoutAFrequencyList) {
  // CPU 4 passes its affected check, so the failure comes from the absent frequency list. The
  // third cluster, whose first CPU would be 8, is not reached.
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
  // The lowest bit of 0x10000 is bit 16, one past the last CPU that is accepted. It must end as a
  // failure of that cluster, with a count of 0, after cluster 0 was stored.
  VCodecCPUInfo info = patterned(2, {0x1, 0x10000});
  ASSERT_EQ(-1, VCodecQueryOPPTableFromScalingAvailableFrequencies(&info));
  EXPECT_EQ(1, info.nr_opps[0]);
  EXPECT_EQ(0, info.nr_opps[1]);
}

// A directory of files taken from a device. One mask is given for each cluster, and the number of
// masks becomes the record's cluster count.
struct CapturedCase {
  const char* name;
  const char* device;
  std::vector<uint32_t> masks;
  int32_t rc;
};
void PrintTo(const CapturedCase& c, std::ostream* os) { *os << c.name; }

const CapturedCase kCapturedCases[] = {
    // Two clusters with identical descending lists.
    {.name = "OppoR15", .device = "oppo-r15", .masks = {0x0f, 0xf0}, .rc = 0},
    // 48 frequencies, of which the first 32 count.
    {.name = "Nexus9", .device = "nexus9", .masks = {0x3}, .rc = 0},
    // cpu0's affected list reads "4".
    {.name = "MeizuPro6", .device = "meizu-pro-6", .masks = {0x0f}, .rc = -1},
};

class ScalingOnCapturedDevices : public OppTableTest,
                                 public ::testing::WithParamInterface<CapturedCase> {};

// Each cluster holds the first 32 values of its first CPU's list, as the file has them.
TEST_P(ScalingOnCapturedDevices, ReadsTheFirstCpusList) {
  const CapturedCase& c = GetParam();
  const std::string dir = deviceDir(c.device);
  // This has to stand before the reader runs, since it makes the reader look into the device's
  // directory instead of the test's own tree.
  ScopedPaths device(dir);
  VCodecCPUInfo info = patterned(static_cast<int32_t>(c.masks.size()), c.masks);
  VCodecCPUInfo expected = info;
  for (size_t i = 0; i < c.masks.size(); ++i) {
    expected.nr_opps[i] = 0;
    // The failing capture fails at its first cluster, so the expectation is a count of 0 there and
    // the pattern everywhere after it.
    if (c.rc != 0) break;
    // __builtin_ctz is undefined for 0, so each mask in the table needs at least one bit.
    std::ifstream list(dir + "/" + saf(__builtin_ctz(c.masks[i])));
    // The limit is tested before the next value is extracted, so a list of 48 stops after 32 and
    // the row is not overrun.
    for (int32_t value = 0; expected.nr_opps[i] < VCODEC_MAX_OPP_NUM && list >> value;) {
      expected.opp_table[i][expected.nr_opps[i]++] = value;
    }
    // If the capture could not be opened, the expected row would be empty. This keeps such a test
    // from passing without data.
    EXPECT_GT(expected.nr_opps[i], 1);
  }
  EXPECT_EQ(c.rc, VCodecQueryOPPTableFromScalingAvailableFrequencies(&info));
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
}

INSTANTIATE_TEST_SUITE_P(Devices, ScalingOnCapturedDevices, ::testing::ValuesIn(kCapturedCases),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- the operating-point index files

std::string oppidxText(int first, int count) {
  // oppidxText(10, 2) gives "[0] (10) 1000mV" and "[1] (9) 1000mV". The bracketed index puts text
  // before the first parenthesis, which the parser requires.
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

// Each round needs at least one character before the parenthesis, then an integer; a closing
// parenthesis directly behind it is consumed too. In "a (1)(2) (3)" the first round takes the 1
// and its closing parenthesis, the next finds no text before "(2)", and the parse ends with one
// value. A file that begins with a parenthesis gives nothing for the same reason. None of these
// endings is an error.
const ParseCase kParseCases[] = {
    {.name = "OneValuePerParenthesis",
     .text = "OPP0 (1989000, 1025)\nOPP1 ( 1800000 )\n",
     .values = {1989000, 1800000}},
    {.name = "BeginsWithParenthesis", .text = "(1500000)\n", .values = {}},
    {.name = "EndsRightAfterANumber", .text = "a (5) b (6", .values = {5, 6}},
    {.name = "ParenthesisRightAfterTheClosingOne", .text = "a (1)(2) (3)", .values = {1}},
    {.name = "NonNumberEndsTheParse", .text = "a (1) b (x) c (3)", .values = {1}},
    {.name = "NoParenthesis", .text = "nothing here\n", .values = {}},
    {.name = "Empty", .text = "", .values = {}},
    {.name = "LongSkippedText",
     .text = std::string(100000, 'x') + " (42) " + std::string(5000, 'y') + "(43)",
     .values = {42, 43}},
    {.name = "KeepsThe32ndAndStops",
     .text = oppidxText(100, 40),
     .values =
         [] {
           // Forty values from 100 down are written, of which 100 to 69 are kept.
           std::vector<int32_t> v;
           v.reserve(32);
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
  // Unlike the other two readers, this one clears the row, so the entries behind the last value
  // are 0 and not the pattern.
  EXPECT_TRUE(rowIs(info.opp_table[0], static_cast<int>(want.size()), 32, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, OppidxParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(OppTableTest, OppidxFirstRowWinsWhenEveryFileOpens) {
  // Cluster 1's file opens but has no parenthesis, which gives an empty row and no fallback. Only
  // a file that cannot be opened starts the second pass, so the 99 of the shared file must not
  // appear.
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
  // Cluster 1's own file is missing. The second pass begins again at cluster 0, so the 10 and 9
  // already stored there are replaced by the shared file's five values.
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
  // Each row of the path table names files for three clusters and has a null fourth entry. The
  // first pass stores 10, 20 and 30 as first values and fails at cluster 3; the second overwrites
  // them with the shared list and fails at the same place.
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
  // With this path the second pass stops at once. Cluster 0 is cleared, cluster 1 keeps the three
  // values from the first pass, cluster 2 is empty from the first failure, and cluster 3 was never
  // reached and keeps the pattern.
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
  EXPECT_PRED_FORMAT2(RecordsEqual, withOppFieldsOf(before, info), info);
}

}  // namespace
