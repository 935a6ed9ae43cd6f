// SPDX-License-Identifier: Apache-2.0
// /proc/cpuinfo text for synthetic devices.
#ifndef TESTS_SUPPORT_CPUINFO_TEXT_H_
#define TESTS_SUPPORT_CPUINFO_TEXT_H_

#include <string>
#include <utility>
#include <vector>

// One block per CPU with the given "CPU part", as newer kernels print them.
inline std::string cpuinfoText(const std::vector<std::pair<int, const char*>>& parts) {
  std::string text;
  for (const auto& [cpu, part] : parts) {
    text += "processor\t: " + std::to_string(cpu) +
            "\nBogoMIPS\t: 38.40\nFeatures\t: fp asimd evtstrm\nCPU implementer\t: 0x41\n"
            "CPU part\t: " +
            part + "\nCPU revision\t: 4\n\n";
  }
  return text;
}

#endif  // TESTS_SUPPORT_CPUINFO_TEXT_H_
