// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "jpeg_oal.h"

namespace {

// Entry N of a per-CPU or per-cluster table is entry 0 with its 0 (in "at") replaced by N.
std::string numbered(const std::string& entry0, const std::string& at, int n) {
  // The last character of at must be the 0 to replace, and at must occur in entry0. With "cpu0"
  // and n = 12, the search passes over the "cpu/" directory, finds "cpu0" and puts "12" in place
  // of its one digit.
  std::string path = entry0;
  const size_t zero = path.find(at) + at.size() - 1;
  path.replace(zero, 1, std::to_string(n));
  return path;
}

// These are the paths as the library defines them, with no test tree in front. A typing error here
// would not show in tests that redirect the paths.
TEST(PathsTest, SingleFilesNameTheKernelsNodes) {
  EXPECT_STREQ("/sys/devices/system/cpu/cputopo/is_big_little", path_is_big_little);
  EXPECT_STREQ("/sys/devices/system/cpu/cputopo/nr_clusters", path_nr_clusters);
  EXPECT_STREQ("/sys/devices/system/cpu/cputopo/cpus_per_cluster", path_cpus_per_cluster);
  EXPECT_STREQ("/sys/devices/system/cpu/cputopo/little_cpumask", path_little_cpumask);
  EXPECT_STREQ("/sys/devices/system/cpu/cputopo/big_cpumask", path_big_cpumask);
  EXPECT_STREQ("/proc/cpuinfo", path_cpuinfo);
}

// One path table with its length and the pattern that its entries follow.
struct NumberedCase {
  const char* name;
  const char* const* table;
  int entries;
  const char* entry0;
  const char* at;  // the part of entry0 whose 0 is the number
};
void PrintTo(const NumberedCase& c, std::ostream* os) { *os << c.name; }

// The dump table is indexed by cluster, the other three by CPU, so their lengths differ.
const NumberedCase kNumberedCases[] = {
    {.name = "PpmClusterFreqTable",
     .table = path_ppm_cluster_freq_table,
     .entries = VCODEC_MAX_CLUSTERS,
     .entry0 = "/proc/ppm/dump_cluster_0_dvfs_table",
     .at = "cluster_0"},
    {.name = "ScalingAvailableFrequencies",
     .table = path_scaling_available_frequencies,
     .entries = VCODEC_MAX_CPUS,
     .entry0 = "/sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies",
     .at = "cpu0"},
    {.name = "AffectedCpus",
     .table = path_affected_cpus,
     .entries = VCODEC_MAX_CPUS,
     .entry0 = "/sys/devices/system/cpu/cpu0/cpufreq/affected_cpus",
     .at = "cpu0"},
    {.name = "CpuCompatible",
     .table = path_cpu_compatible,
     .entries = VCODEC_MAX_CPUS,
     .entry0 = "/sys/devices/system/cpu/cpu0/of_node/compatible",
     .at = "cpu0"},
};

class NumberedTables : public ::testing::TestWithParam<NumberedCase> {};

TEST_P(NumberedTables, EntryNIsEntryZeroNumberedN) {
  const NumberedCase& c = GetParam();
  for (int n = 0; n < c.entries; ++n) {
    // The expected side is a std::string, so this compares text and not addresses.
    EXPECT_EQ(numbered(c.entry0, c.at, n), c.table[n]) << "entry " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, NumberedTables, ::testing::ValuesIn(kNumberedCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(PathsTest, OppidxTableHasOneRowPerSource) {
  // Columns are clusters. The first row has a file for each cluster and the second repeats one
  // shared file. The null fourth column is what makes the index reader fail for a fourth cluster.
  const char* const rows[4][4] = {
      {"/proc/cpufreq/ZQ_CPU_DVFS_LL/cpufreq_oppidx", "/proc/cpufreq/ZQ_CPU_DVFS_L/cpufreq_oppidx",
       "/proc/cpufreq/ZQ_CPU_DVFS_B/cpufreq_oppidx", nullptr},
      {"/proc/cpufreq/cpufreq_oppidx", "/proc/cpufreq/cpufreq_oppidx",
       "/proc/cpufreq/cpufreq_oppidx", nullptr},
      {"", "", "", nullptr},
      {"", "", "", nullptr},
  };
  for (int row = 0; row < 4; ++row) {
    for (int cluster = 0; cluster < 4; ++cluster) {
      // Null is compared as a pointer, so an empty string in its place fails, and so does a null
      // where a string is expected.
      if (rows[row][cluster] == nullptr) {
        EXPECT_EQ(nullptr, path_cpu_freq_oppidx_table[row][cluster]) << row << "," << cluster;
      } else {
        EXPECT_STREQ(rows[row][cluster], path_cpu_freq_oppidx_table[row][cluster])
            << row << "," << cluster;
      }
    }
  }
}

}  // namespace
