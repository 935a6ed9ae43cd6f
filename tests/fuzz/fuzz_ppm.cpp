// SPDX-License-Identifier: Apache-2.0
// The power manager's dump reader on any dumps and any cluster count.
#include <string.h>

#include "fuzz/opp_checks.h"

std::vector<std::string> fuzzFiles() {
  return {path_ppm_cluster_freq_table[0], path_ppm_cluster_freq_table[1],
          path_ppm_cluster_freq_table[2], path_ppm_cluster_freq_table[3]};
}

std::string fuzzSeedHeader() {
  VCodecCPUInfo info{};
  VCodecQueryCPUTopoInfo(&info);
  return std::string(1, static_cast<char>(info.nr_clusters));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string header = loadInput(data, size);
  GuardedRecord r;
  fillPattern(r);
  applyHeader(header, r.info);
  const GuardedRecord before = r;
  const int fds = openDescriptorCount();
  const int32_t rc = VCodecQueryOPPTableFromPPM(&r.info);
  FUZZ_CHECK(openDescriptorCount() == fds);
  checkOppReader(before, r, rc, false);
  // Success means every cluster's dump was there.
  if (rc == 0) {
    for (int32_t i = 0; i < r.info.nr_clusters; ++i) FUZZ_CHECK(i < 4 && hasFile(size_t(i)));
  }
  return 0;
}
