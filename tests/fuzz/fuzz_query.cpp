// SPDX-License-Identifier: Apache-2.0
// The whole query on any tree: topology, dumps, cpufreq lists of CPUs 0 to 7, /proc/cpuinfo
// and the device tree.
#include <string.h>

#include "fuzz/fuzz_support.h"

// Runs VCodecQueryCPUInfo on a tree built from the fuzz input and checks the record it leaves.
// loadInput writes or removes the listed files, the record is filled with a pattern, and
// callChecked makes the call. A failed query must leave the capacities zero; a successful one must
// give consistent counts, masks and ranks.
std::vector<std::string> fuzzFiles() {
  // A record's first byte picks a file by its position here, so reordering or adding entries
  // changes what existing inputs mean.
  std::vector<std::string> out = {path_is_big_little,  path_nr_clusters, path_cpus_per_cluster,
                                  path_little_cpumask, path_big_cpumask, path_cpuinfo};
  for (const char* dump : path_ppm_cluster_freq_table) out.push_back(dump);
  for (int cpu = 0; cpu < 8; ++cpu) {
    out.push_back(path_scaling_available_frequencies[cpu]);
    out.push_back(path_affected_cpus[cpu]);
    out.push_back(path_cpu_compatible[cpu]);
  }
  return out;
}

std::string fuzzSeedHeader() { return ""; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  loadInput(data, size);
  GuardedRecord r;
  fillPattern(r);
  const int32_t rc = callChecked(VCodecQueryCPUInfo, r);
  FUZZ_CHECK(rc == 0 || rc == -2 || rc == -3 || rc == -4);
  const VCodecCPUInfo& info = r.info;
  // 480 bytes; every field compared with it must fit, or memcmp would read past the end.
  static const uint32_t zeros[120] = {};
  FUZZ_CHECK(memcmp(info.reserved_after_opps, zeros, sizeof info.reserved_after_opps) == 0);
  FUZZ_CHECK(memcmp(info.reserved_tail, zeros, sizeof info.reserved_tail) == 0);
  if (rc != 0) {
    FUZZ_CHECK(memcmp(info.capacity, zeros, sizeof info.capacity) == 0);
    if (rc == -2) FUZZ_CHECK(memcmp(info.nr_opps, zeros, sizeof info.nr_opps) == 0);
    return 0;
  }
  // The record's invariants after a successful query.
  const int32_t n = info.nr_clusters;
  // Bounds n before the rank search below uses it as an array limit.
  FUZZ_CHECK(n >= 1 && n <= VCODEC_MAX_CLUSTERS);
  int32_t top = 0;
  for (int32_t i = 0; i < VCODEC_MAX_CLUSTERS; ++i) {
    if (i >= n) {
      FUZZ_CHECK(info.nr_cpus[i] == 0 && info.cpumask[i] == 0 && info.nr_opps[i] == 0 &&
                 info.capacity[i] == 0);
      FUZZ_CHECK(memcmp(info.opp_table[i], zeros, sizeof info.opp_table[i]) == 0);
      continue;
    }
    // Only CPUs 0 to 15 are counted: a mask of 0x1000f gives 4.
    FUZZ_CHECK(info.nr_cpus[i] == __builtin_popcount(info.cpumask[i] & 0xffffu));
    FUZZ_CHECK(info.nr_opps[i] >= 0 && info.nr_opps[i] <= VCODEC_MAX_OPP_NUM);
    FUZZ_CHECK(info.capacity[i] >= 1 && info.capacity[i] <= n);
    top = info.capacity[i] > top ? info.capacity[i] : top;
  }
  // Dense ranks: every rank from 1 to the largest occurs.
  for (int32_t rank = 1; rank <= top; ++rank) {
    // Ranks 1, 3, 3 pass the range check for three clusters but fail here, because 2 is missing.
    bool seen = false;
    for (int32_t i = 0; i < n; ++i) seen = seen || info.capacity[i] == rank;
    FUZZ_CHECK(seen);
  }
  return 0;
}
