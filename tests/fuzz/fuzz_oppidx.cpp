// SPDX-License-Identifier: Apache-2.0
// The operating-point index reader, both rows, on any text and any cluster count.
#include "fuzz/opp_checks.h"

std::vector<std::string> fuzzFiles() {
  return {path_cpu_freq_oppidx_table[0][0], path_cpu_freq_oppidx_table[0][1],
          path_cpu_freq_oppidx_table[0][2], path_cpu_freq_oppidx_table[1][0]};
}

std::string fuzzSeedHeader() { return topologyHeader(false); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GuardedRecord r;
  fuzzOppReader(data, size, VCodecQueryOPPTableFromCPUFreqOppidx, true, r);
  return 0;
}
