// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "jpeg_oal.h"

namespace {

// Entry N of a per-CPU or per-cluster table is entry 0 with its 0 (in "at") replaced by N.
std::string numbered(const std::string& entry0, const std::string& at, int n) {
  std::string path = entry0;
  const size_t zero = path.find(at) + at.size() - 1;
  path.replace(zero, 1, std::to_string(n));
  return path;
}

TEST(PathsTest, SingleFiles) {
  EXPECT_STREQ("/sys/devices/system/cpu/cputopo/is_big_little", path_is_big_little);
  EXPECT_STREQ("/sys/devices/system/cpu/cputopo/nr_clusters", path_nr_clusters);
  EXPECT_STREQ("/sys/devices/system/cpu/cputopo/cpus_per_cluster", path_cpus_per_cluster);
  EXPECT_STREQ("/sys/devices/system/cpu/cputopo/little_cpumask", path_little_cpumask);
  EXPECT_STREQ("/sys/devices/system/cpu/cputopo/big_cpumask", path_big_cpumask);
  EXPECT_STREQ("/proc/cpuinfo", path_cpuinfo);
}

TEST(PathsTest, NumberedTables) {
  for (int n = 0; n < VCODEC_MAX_CLUSTERS; ++n) {
    EXPECT_EQ(numbered("/proc/ppm/dump_cluster_0_dvfs_table", "cluster_0", n),
              path_ppm_cluster_freq_table[n]);
  }
  const std::string cpu0 = "/sys/devices/system/cpu/cpu0/";
  for (int n = 0; n < VCODEC_MAX_CPUS; ++n) {
    EXPECT_EQ(numbered(cpu0 + "cpufreq/scaling_available_frequencies", "cpu0", n),
              path_scaling_available_frequencies[n]);
    EXPECT_EQ(numbered(cpu0 + "cpufreq/affected_cpus", "cpu0", n), path_affected_cpus[n]);
    EXPECT_EQ(numbered(cpu0 + "of_node/compatible", "cpu0", n), path_cpu_compatible[n]);
  }
}

TEST(PathsTest, OppidxRows) {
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
