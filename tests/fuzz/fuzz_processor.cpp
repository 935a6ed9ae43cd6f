// SPDX-License-Identifier: Apache-2.0
// getProcessor on any /proc/cpuinfo and device-tree text, for any CPU number.
#include "fuzz/fuzz_support.h"

std::vector<std::string> fuzzFiles() {
  return {path_cpuinfo, path_cpu_compatible[0], path_cpu_compatible[1], path_cpu_compatible[4],
          path_cpu_compatible[15]};
}

std::string fuzzSeedHeader() { return std::string(1, 4); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string header = loadInput(data, size);
  const int32_t cpu = header.empty() ? 0 : static_cast<int8_t>(header[0]);
  const int fds = openDescriptorCount();
  const int32_t model = getProcessor(cpu);
  FUZZ_CHECK(openDescriptorCount() == fds);
  // Without a device-tree file the model can only come from the part table.
  // CPUs 0, 1 and 4 have files 1 to 3, CPU 15 file 4.
  const size_t file = cpu == 0 ? 1 : cpu == 1 ? 2 : cpu == 4 ? 3 : cpu == 15 ? 4 : 0;
  const bool tree = file != 0 && hasFile(file);
  if (!tree) {
    FUZZ_CHECK(model == -1 || model == 7 || model == 53 || model == 35 || model == 55 ||
               model == 73 || model == 75 || model == 76);
  }
  return 0;
}
