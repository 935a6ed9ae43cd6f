// SPDX-License-Identifier: Apache-2.0
// The cpufreq reader, with its affected-CPU check, on any lists of CPUs 0 to 7 and any masks.
#include "fuzz/opp_checks.h"

std::vector<std::string> fuzzFiles() {
  std::vector<std::string> out;
  out.reserve(16);
  for (int cpu = 0; cpu < 8; ++cpu) out.emplace_back(path_scaling_available_frequencies[cpu]);
  for (int cpu = 0; cpu < 8; ++cpu) out.emplace_back(path_affected_cpus[cpu]);
  return out;
}

std::string fuzzSeedHeader() { return topologyHeader(true); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GuardedRecord r;
  fuzzOppReader(data, size, VCodecQueryOPPTableFromScalingAvailableFrequencies, false, r);
  return 0;
}
