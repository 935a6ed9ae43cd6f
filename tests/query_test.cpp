// SPDX-License-Identifier: Apache-2.0
#include <string.h>

#include <fstream>

#include "jpeg_oal.h"
#include "support/cpuinfo_text.h"
#include "support/kernel_tree.h"
#include "support/records.h"

namespace {

// Runs the complete query, which clears the record and then fills it in stages: topology,
// operating points, capacity ranks. The tests build a kernel tree or point the paths at a captured
// device, pass in a record full of a pattern and compare the entire result with one built from
// zero. This shows which stage failed, what the earlier stages left behind and when the dumps give
// way to cpufreq. The helpers that write files and those that build expected records use the same
// sequences of values and must change together. The last suite feeds odd text to the query and to
// the single readers.
const std::string kTopo = kCpuDir + "cputopo/";
std::string ppm(int cluster) {
  return "proc/ppm/dump_cluster_" + std::to_string(cluster) + "_dvfs_table";
}
// Takes the CPU number and the file's bare name, so one helper serves both the frequency list and
// the affected list.
std::string cpufreq(int cpu, const char* file) {
  return kCpuDir + "cpu" + std::to_string(cpu) + "/cpufreq/" + file;
}

// count values from first down in steps of 1000, one a line.
std::string dump(int first, int count) {
  // dump(2000000, 3) gives 2000000, 1999000 and 1998000. setRow computes the same sequence for the
  // expected record.
  std::string text;
  for (int k = 0; k < count; ++k) text += std::to_string(first - 1000 * k) + "\n";
  return text;
}

class QueryTest : public KernelTreeTest {
 protected:
  // Two clusters, CPUs 0-3 (A55) and 4-7 (A76), without any operating-point files.
  void writeTwoClusters() const {
    // The cluster masks are hexadecimal, so "f" and "f0" become 0x0f and 0xf0 with four CPUs each.
    // Tests add operating-point files themselves, because their presence decides which reader
    // supplies the rows.
    tree_.write({{kTopo + "is_big_little", "1\n"},
                 {kTopo + "nr_clusters", "2\n"},
                 {kTopo + "cpus_per_cluster", "cluster0: f\ncluster1: f0\n"},
                 {"proc/cpuinfo", cpuinfoText({{0, "0xd05"},
                                               {1, "0xd05"},
                                               {2, "0xd05"},
                                               {3, "0xd05"},
                                               {4, "0xd0b"},
                                               {5, "0xd0b"},
                                               {6, "0xd0b"},
                                               {7, "0xd0b"}})}});
  }
  // The cpufreq lists of CPUs 0 and 4.
  void writeCpufreq(int count0, int count1) const {
    // Each affected list has to name the CPU it belongs to, or the cpufreq reader refuses the
    // cluster.
    tree_.write({{cpufreq(0, "scaling_available_frequencies"), dump(1700000, count0)},
                 {cpufreq(0, "affected_cpus"), "0 1 2 3\n"},
                 {cpufreq(4, "scaling_available_frequencies"), dump(2100000, count1)},
                 {cpufreq(4, "affected_cpus"), "4 5 6 7\n"}});
  }
};

// A cleared record with the topology of the two-cluster device.
VCodecCPUInfo twoClusterTopology() {
  // The braces set everything to zero, which the comparisons rely on: the query must turn each
  // field it does not fill from the pattern into 0.
  VCodecCPUInfo info{};
  info.nr_clusters = 2;
  info.is_big_little = 1;
  info.nr_cpus[0] = info.nr_cpus[1] = 4;
  info.cpumask[0] = 0x0f;
  info.cpumask[1] = 0xf0;
  return info;
}

// Cluster i's count and the leading entries of its row as dump(first, count) lists them.
void setRow(VCodecCPUInfo& info, int i, int first, int count) {
  // Entries behind count are left as they are, so a test can lay a short row over a longer one.
  // The count may not exceed the 32 entries of a row.
  info.nr_opps[i] = count;
  for (int k = 0; k < count; ++k) info.opp_table[i][k] = first - 1000 * k;
}

// The two-cluster device's record with the given rows and the ranks A55 < A76.
VCodecCPUInfo twoClusters(int first0, int count0, int first1, int count1) {
  VCodecCPUInfo info = twoClusterTopology();
  setRow(info, 0, first0, count0);
  setRow(info, 1, first1, count1);
  info.capacity[0] = 1;
  info.capacity[1] = 2;
  return info;
}

// The record of the two-cluster device with dumps of 16 and 12 values.
VCodecCPUInfo workedExample() {
  // The first row has uneven steps and is written out. The second falls by 100000, from 2300000 to
  // 1200000 at j = 11.
  VCodecCPUInfo info = twoClusterTopology();
  info.nr_opps[0] = 16;
  info.nr_opps[1] = 12;
  const int32_t row0[16] = {2000000, 1933000, 1866000, 1800000, 1733000, 1666000, 1600000, 1533000,
                            1466000, 1400000, 1333000, 1266000, 1200000, 1133000, 1066000, 1000000};
  for (int j = 0; j < 16; ++j) info.opp_table[0][j] = row0[j];
  for (int j = 0; j < 12; ++j) info.opp_table[1][j] = 2300000 - 100000 * j;
  info.capacity[0] = 1;
  info.capacity[1] = 2;
  return info;
}

TEST_F(QueryTest, NullRecordIsRejected) {
  // The null pointer must be caught before the record is cleared, and it has a return code of its
  // own.
  EXPECT_EQ(VCODEC_CPUINFO_ERR_NO_RECORD, VCodecQueryCPUInfo(nullptr));
}

TEST_F(QueryTest, WorkedExampleOnTheSampleDevice) {
  ScopedPaths device(deviceDir("sample"));
  VCodecCPUInfo info = patternedRecord();
  ASSERT_EQ(0, VCodecQueryCPUInfo(&info));
  EXPECT_PRED_FORMAT2(RecordsEqual, workedExample(), info);
}

TEST_F(QueryTest, EveryDumpOpensSoCpufreqIsNotRead) {
  writeTwoClusters();
  // Both dumps open, so the first reader succeeds. CPU 0's affected list names only CPU 9, so a
  // run of the cpufreq reader would show as an error.
  tree_.write({{ppm(0), dump(2000000, 16)}, {ppm(1), dump(2300000, 12)}});
  // Affected lists that would fail the cpufreq reader if it ran.
  tree_.write(
      {{cpufreq(0, "scaling_available_frequencies"), "1\n"}, {cpufreq(0, "affected_cpus"), "9\n"}});
  VCodecCPUInfo info = patternedRecord();
  ASSERT_EQ(0, VCodecQueryCPUInfo(&info));
  EXPECT_PRED_FORMAT2(RecordsEqual, twoClusters(2000000, 16, 2300000, 12), info);
}

TEST_F(QueryTest, MissingFirstDumpTakesEveryClusterFromCpufreq) {
  writeTwoClusters();
  writeCpufreq(10, 8);
  // Cluster 1 has a dump, but the dump reader stops at the missing first one. The fallback covers
  // all clusters, so the two sources are not mixed and the 9 does not appear.
  tree_.write(ppm(1), dump(9, 3));
  VCodecCPUInfo info = patternedRecord();
  ASSERT_EQ(0, VCodecQueryCPUInfo(&info));
  EXPECT_PRED_FORMAT2(RecordsEqual, twoClusters(1700000, 10, 2100000, 8), info);
}

TEST_F(QueryTest, FallbackKeepsTheDumpsSurplusBeyondTheNewCount) {
  writeTwoClusters();
  writeCpufreq(10, 8);
  tree_.write(ppm(0), dump(2000000, 16));
  VCodecCPUInfo info = patternedRecord();
  ASSERT_EQ(0, VCodecQueryCPUInfo(&info));
  VCodecCPUInfo expected = twoClusters(1700000, 10, 2100000, 8);
  // The dump reader stored 16 values for cluster 0 before it failed at cluster 1. The cpufreq
  // reader then wrote 10 over them and did not clear the rest, so entries 10 to 15 still hold
  // 1990000 to 1985000. Only the first nr_opps entries of a row have a meaning.
  for (int j = 10; j < 16; ++j) expected.opp_table[0][j] = 2000000 - 1000 * j;
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
}

TEST_F(QueryTest, DumpWithMoreThan32ValuesKeeps32) {
  writeTwoClusters();
  tree_.write({{ppm(0), dump(2000000, 40)}, {ppm(1), dump(2300000, 2)}});
  VCodecCPUInfo info = patternedRecord();
  ASSERT_EQ(0, VCodecQueryCPUInfo(&info));
  // The last value kept is 1969000. The count of 2 and the values of cluster 1 show that the
  // surplus did not run into the next row.
  EXPECT_PRED_FORMAT2(RecordsEqual, twoClusters(2000000, 32, 2300000, 2), info);
}

TEST_F(QueryTest, EmptyDumpIsNoFailureAndNoFallback) {
  writeTwoClusters();
  // There are no cpufreq files in this tree, so a fallback would end in an operating-point error.
  // A result of 0 proves that a dump without values was accepted as it is.
  tree_.write({{ppm(0), ""}, {ppm(1), dump(2300000, 2)}});
  VCodecCPUInfo info = patternedRecord();
  ASSERT_EQ(0, VCodecQueryCPUInfo(&info));
  EXPECT_PRED_FORMAT2(RecordsEqual, twoClusters(0, 0, 2300000, 2), info);
}

TEST_F(QueryTest, OneClusterNeedsNoModel) {
  // No cpuinfo is written. With a single cluster the rank is 1 without a look at the CPU's model,
  // and the mask comes from little_cpumask.
  tree_.write({{kTopo + "is_big_little", "0\n"},
               {kTopo + "nr_clusters", "1\n"},
               {kTopo + "little_cpumask", "0f\n"},
               {ppm(0), dump(1000000, 4)}});
  VCodecCPUInfo info = patternedRecord();
  ASSERT_EQ(0, VCodecQueryCPUInfo(&info));
  VCodecCPUInfo expected{};
  expected.nr_clusters = 1;
  expected.cpumask[0] = 0x0f;
  expected.nr_cpus[0] = 4;
  setRow(expected, 0, 1000000, 4);
  expected.capacity[0] = 1;
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
}

// After a failure the record is zero but for what the stages before it wrote.
TEST_F(QueryTest, TopologyFailureLeavesWhatTheTopologyRead) {
  tree_.write({{kTopo + "is_big_little", "1\n"}, {kTopo + "nr_clusters", "5\n"}});
  VCodecCPUInfo info = patternedRecord();
  ASSERT_EQ(VCODEC_CPUINFO_ERR_TOPOLOGY, VCodecQueryCPUInfo(&info));
  VCodecCPUInfo expected{};
  // The count of 5 is more than the record has room for, and yet it stays in the record. After an
  // error, nr_clusters must not be used as a loop bound.
  expected.nr_clusters = 5;
  expected.is_big_little = 1;
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
}

TEST_F(QueryTest, OperatingPointFailureKeepsTheTopologyAndWhatWasRead) {
  writeTwoClusters();
  // The dump reader stores 16 values for cluster 0 and fails at cluster 1. The cpufreq reader then
  // stores two for cluster 0 and fails at CPU 4, which has no files.
  tree_.write({{ppm(0), dump(2000000, 16)},
               {cpufreq(0, "scaling_available_frequencies"), "5 6\n"},
               {cpufreq(0, "affected_cpus"), "0\n"}});
  VCodecCPUInfo info = patternedRecord();
  ASSERT_EQ(VCODEC_CPUINFO_ERR_OPP_TABLE, VCodecQueryCPUInfo(&info));
  VCodecCPUInfo expected = twoClusterTopology();
  // The order follows the two readers: first the dump's row, then 5, 6 and the new count over it.
  // Entry 2 is still 1998000.
  setRow(expected, 0, 2000000, 16);
  expected.nr_opps[0] = 2;
  expected.opp_table[0][0] = 5;
  expected.opp_table[0][1] = 6;
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
}

TEST_F(QueryTest, CapacityFailureKeepsEverythingButTheRanks) {
  tree_.write({{kTopo + "is_big_little", "1\n"},
               {kTopo + "nr_clusters", "2\n"},
               {kTopo + "cpus_per_cluster", "cluster0: f\ncluster1: f0\n"},
               {"proc/cpuinfo", cpuinfoText({{0, "0xd05"}, {4, "0xd07"}})},
               {ppm(0), dump(2000000, 3)},
               {ppm(1), dump(2300000, 2)}});
  VCodecCPUInfo info = patternedRecord();
  ASSERT_EQ(VCODEC_CPUINFO_ERR_CAPACITY, VCodecQueryCPUInfo(&info));
  VCodecCPUInfo expected = twoClusterTopology();
  setRow(expected, 0, 2000000, 3);
  setRow(expected, 1, 2300000, 2);
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
}

// No dumps: every cluster from the cpufreq list of its first CPU; A53 below A73.
TEST_F(QueryTest, CapturedDeviceTakesEveryClusterFromCpufreq) {
  const std::string dir = deviceDir("oppo-r15");
  ScopedPaths device(dir);
  VCodecCPUInfo info = patternedRecord();
  ASSERT_EQ(0, VCodecQueryCPUInfo(&info));
  VCodecCPUInfo expected = twoClusterTopology();
  for (int i = 0; i < 2; ++i) {
    // The first CPUs of the two clusters are 0 and 4, hence 4 * i.
    std::ifstream list(dir + "/" + cpufreq(4 * i, "scaling_available_frequencies"));
    // This loop has no limit of its own, so it depends on the captured lists having no more than
    // 32 values.
    for (int32_t value = 0; list >> value;) expected.opp_table[i][expected.nr_opps[i]++] = value;
  }
  expected.capacity[0] = 1;
  expected.capacity[1] = 2;
  // Guards against a capture that could not be read, where empty expected rows might hide the
  // mistake.
  EXPECT_EQ(16, expected.nr_opps[0]);
  EXPECT_PRED_FORMAT2(RecordsEqual, expected, info);
}

// The expected end of a query on a captured device, with the cluster count that is in the record
// afterwards even when the query fails.
struct DeviceCase {
  const char* name;
  const char* device;
  int32_t rc;
  int32_t nrClusters;  // as the topology stage read it
};
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

const DeviceCase kDeviceCases[] = {
    {.name = "OppoR15", .device = "oppo-r15", .rc = 0, .nrClusters = 2},
    // Cluster 0's first CPU is missing from its own affected list.
    {.name = "MeizuPro6",
     .device = "meizu-pro-6",
     .rc = VCODEC_CPUINFO_ERR_OPP_TABLE,
     .nrClusters = 3},
    // No cputopo.
    {.name = "Pixel8", .device = "pixel-8", .rc = VCODEC_CPUINFO_ERR_TOPOLOGY, .nrClusters = 0},
};

class QueryOnCapturedDevices : public QueryTest,
                               public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(QueryOnCapturedDevices, EndAsTheirFilesSay) {
  ScopedPaths device(deviceDir(GetParam().device));
  VCodecCPUInfo info = patternedRecord();
  EXPECT_EQ(GetParam().rc, VCodecQueryCPUInfo(&info));
  EXPECT_EQ(GetParam().nrClusters, info.nr_clusters);
  // The record came in full of the pattern, so zeros at its end show that it was cleared on the
  // failing paths too.
  for (uint32_t word : info.reserved_tail) ASSERT_EQ(0u, word);
}

INSTANTIATE_TEST_SUITE_P(Devices, QueryOnCapturedDevices, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace

namespace {

struct HostileCase {
  const char* name;
  std::string text;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// NulBytes passes its length of 37, because a std::string built from the bare literal would end at
// the first zero byte. The other cases strain line length, number range, nesting and the number of
// values.
const HostileCase kHostileCases[] = {
    {.name = "Empty", .text = ""},
    {.name = "OnlyNewlines", .text = std::string(5000, '\n')},
    {.name = "OneHugeLine", .text = std::string(200000, 'x')},
    {.name = "HugeNumbers",
     .text = "99999999999999999999 -99999999999999999999 0x1ffffffffffffffff\n"},
    {.name = "NulBytes", .text = std::string("2\0processor : 0\0CPU part : 0xd05\0(7)\0", 37)},
    {.name = "Parentheses",
     .text = std::string(10000, '(') + "(((((1)))))" + std::string(10000, ')')},
    {.name = "ManyValues",
     .text =
         [] {
           std::string text;
           // One line offers something to each kind of parser: plain numbers, a number in
           // parentheses and the two cpuinfo keys.
           for (int k = 0; k < 5000; ++k) text += "processor\t: 1 (2) 3 CPU part\t: 0xd0b\n";
           return text;
         }()},
    {.name = "BinaryNoise",
     .text =
         [] {
           std::string text;
           // A fixed seed gives the same bytes on each run, so a failure can be repeated. Unsigned
           // arithmetic wraps by definition, and the shift skips the low bits, which repeat after
           // short cycles in such a generator.
           unsigned state = 12345;
           for (int k = 0; k < 70000; ++k) {
             state = state * 1103515245u + 12345u;
             text += static_cast<char>(state >> 16);
           }
           return text;
         }()},
};

class HostileText : public QueryTest, public ::testing::WithParamInterface<HostileCase> {};

// Every kernel file holds the same odd text: each reader ends cleanly, closes what it opened and
// keeps within the record, whatever the result.
TEST_P(HostileText, EveryReaderEndsCleanly) {
  for (const char** entry : ScopedPaths::entries()) {
    // Null entries and those that are not absolute paths name no file that could be written.
    if (*entry != nullptr && (*entry)[0] == '/') {
      // The entries already point into the tree, while write() takes a path relative to it.
      // Removing the root and one slash turns root + "/proc/cpuinfo" into "proc/cpuinfo".
      tree_.write(std::string(*entry).substr(tree_.root().size() + 1), GetParam().text);
    }
  }
  VCodecCPUInfo info = patternedRecord();
  const int32_t rc = VCodecQueryCPUInfo(&info);
  // Which code comes out depends on the text, so only the range is fixed: 0 for success, and
  // nothing below the capacity error.
  EXPECT_LE(rc, 0);
  EXPECT_GE(rc, VCODEC_CPUINFO_ERR_CAPACITY);
  for (uint32_t word : info.reserved_tail) ASSERT_EQ(0u, word);
  for (int i = 0; i < VCODEC_MAX_CLUSTERS; ++i) {
    // The counts must stay usable as row bounds whatever the text was and whichever stage failed.
    EXPECT_GE(info.nr_opps[i], 0);
    EXPECT_LE(info.nr_opps[i], VCODEC_MAX_OPP_NUM);
  }
  // The readers are also called without the query, with counts that fit as well as 5 and -3, which
  // do not. All four work on the same record in turn, so each meets what the one before it left.
  // They do not clear the record, so its end must still hold the pattern.
  for (int32_t clusters : {1, 2, 4, 5, -3}) {
    VCodecCPUInfo direct = patternedRecord();
    direct.nr_clusters = clusters;
    VCodecQueryOPPTableFromPPM(&direct);
    VCodecQueryOPPTableFromScalingAvailableFrequencies(&direct);
    VCodecQueryOPPTableFromCPUFreqOppidx(&direct);
    VCodecQueryCPUCapacity(&direct);
    EXPECT_EQ(0xA5A5A5A5u, direct.reserved_tail[0]);
  }
  // CPU numbers below 0 and well above the usual range are tried too. The lowest answer allowed is
  // -1.
  for (int32_t cpu : {-1, 0, 15, 16, 31}) EXPECT_GE(getProcessor(cpu), -1);
  VCodecCPUInfo topo = patternedRecord();
  VCodecQueryCPUTopoInfo(&topo);
  // The topology stage alone does not clear the record. The pattern just behind the counts shows
  // that it did not write there.
  EXPECT_EQ(0xA5A5A5A5u, topo.reserved_after_opps[0]);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileText, ::testing::ValuesIn(kHostileCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
