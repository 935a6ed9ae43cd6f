// SPDX-License-Identifier: Apache-2.0
// The power manager's dump reader on any dumps and any cluster count.
#include "fuzz/opp_checks.h"

std::vector<std::string> fuzzFiles() {
  return {path_ppm_cluster_freq_table[0], path_ppm_cluster_freq_table[1],
          path_ppm_cluster_freq_table[2], path_ppm_cluster_freq_table[3]};
}

std::string fuzzSeedHeader() { return topologyHeader(false); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GuardedRecord r;
  const int32_t rc = fuzzOppReader(data, size, VCodecQueryOPPTableFromPPM, false, r);
  // Success means every cluster's dump was there.
  if (rc == 0) {
    for (int32_t i = 0; i < r.info.nr_clusters; ++i) FUZZ_CHECK(i < 4 && hasFile(size_t(i)));
  }
  return 0;
}
