// SPDX-License-Identifier: Apache-2.0
// The cpufreq reader, with its affected-CPU check, on any lists of CPUs 0 to 7 and any masks.
#include <string.h>

#include "fuzz/opp_checks.h"

std::vector<std::string> fuzzFiles() {
  std::vector<std::string> out;
  for (int cpu = 0; cpu < 8; ++cpu) out.push_back(path_scaling_available_frequencies[cpu]);
  for (int cpu = 0; cpu < 8; ++cpu) out.push_back(path_affected_cpus[cpu]);
  return out;
}

std::string fuzzSeedHeader() {
  VCodecCPUInfo info{};
  VCodecQueryCPUTopoInfo(&info);
  std::string header(1, static_cast<char>(info.nr_clusters));
  header.append(reinterpret_cast<const char*>(info.cpumask), sizeof info.cpumask);
  return header;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string header = loadInput(data, size);
  GuardedRecord r;
  fillPattern(r);
  applyHeader(header, r.info);
  const GuardedRecord before = r;
  const int fds = openDescriptorCount();
  const int32_t rc = VCodecQueryOPPTableFromScalingAvailableFrequencies(&r.info);
  FUZZ_CHECK(openDescriptorCount() == fds);
  checkOppReader(before, r, rc, false);
  return 0;
}
