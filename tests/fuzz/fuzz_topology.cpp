// SPDX-License-Identifier: Apache-2.0
// The topology stage on any text in its five files.
#include "fuzz/fuzz_support.h"

// Runs the topology stage on files built from the input and checks which fields of the record it
// wrote. Each run loads the files first, so the path entries point into the fuzzing tree, then
// fills a guarded record with the pattern and calls the stage once through callChecked. A field
// the stage must leave alone has to hold the pattern afterwards.
std::vector<std::string> fuzzFiles() {
  return {path_is_big_little, path_nr_clusters, path_cpus_per_cluster, path_little_cpumask,
          path_big_cpumask};
}

std::string fuzzSeedHeader() { return ""; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  loadInput(data, size);
  GuardedRecord r;
  fillPattern(r);
  const int32_t rc = callChecked(VCodecQueryCPUTopoInfo, r);
  FUZZ_CHECK(rc == 0 || rc == -1);
  // Only the topology fields are this stage's.
  const VCodecCPUInfo& info = r.info;
  FUZZ_CHECK(keepsPattern(info.nr_opps, sizeof info.nr_opps));
  FUZZ_CHECK(keepsPattern(info.opp_table, sizeof info.opp_table));
  FUZZ_CHECK(keepsPattern(info.reserved_after_opps, sizeof info.reserved_after_opps));
  FUZZ_CHECK(keepsPattern(info.capacity, sizeof info.capacity));
  FUZZ_CHECK(keepsPattern(info.reserved_tail, sizeof info.reserved_tail));
  if (rc == 0) {
    FUZZ_CHECK(info.nr_clusters >= 1 && info.nr_clusters <= VCODEC_MAX_CLUSTERS);
    for (int32_t i = 0; i < info.nr_clusters; ++i) {
      FUZZ_CHECK(info.nr_cpus[i] == __builtin_popcount(info.cpumask[i] & 0xffffu));
    }
    for (int32_t i = info.nr_clusters; i < VCODEC_MAX_CLUSTERS; ++i) {
      FUZZ_CHECK(keepsPattern(&info.nr_cpus[i], sizeof info.nr_cpus[i]));
    }
    // Masks 0 and 1 may be written even when the count is 1, so the check starts at 2 then; with a
    // count of 3 it starts at 3.
    for (int32_t i = info.nr_clusters < 2 ? 2 : info.nr_clusters; i < VCODEC_MAX_CLUSTERS; ++i) {
      FUZZ_CHECK(keepsPattern(&info.cpumask[i], sizeof info.cpumask[i]));
    }
  } else {
    FUZZ_CHECK(keepsPattern(info.nr_cpus, sizeof info.nr_cpus));
  }
  return 0;
}
