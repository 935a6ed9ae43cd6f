// SPDX-License-Identifier: Apache-2.0
// The operating-point index reader, both rows, on any text and any cluster count.
#include <string.h>

#include "fuzz/opp_checks.h"

std::vector<std::string> fuzzFiles() {
  return {path_cpu_freq_oppidx_table[0][0], path_cpu_freq_oppidx_table[0][1],
          path_cpu_freq_oppidx_table[0][2], path_cpu_freq_oppidx_table[1][0]};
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
  const int32_t rc = VCodecQueryOPPTableFromCPUFreqOppidx(&r.info);
  FUZZ_CHECK(openDescriptorCount() == fds);
  checkOppReader(before, r, rc, true);
  return 0;
}
