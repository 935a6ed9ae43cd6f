// SPDX-License-Identifier: Apache-2.0
// The probe verify sends: which one fits the phone's ABI, and what its ELF header says it runs
// on.
#ifndef TOOLS_OAL_CPUINFO_PHONE_PROBE_H_
#define TOOLS_OAL_CPUINFO_PHONE_PROBE_H_

#include <string>
#include <vector>

// What a probe's ELF header says it runs on: the class and e_machine, and the Android ABIs
// that execute such a program (none for a machine no Android runs).
struct ProbeElf {
  bool elf = false;  // a whole ELF identification and e_machine
  int bits = 0;      // 32 or 64 by e_ident's class; 0 for another class
  unsigned machine = 0;
  bool big_endian = false;
  std::vector<std::string> abis;
};
ProbeElf probeElf(const std::string& bytes);

// Whether the phone, by its ABI and ABI list (comma-separated), executes the program.
bool probeFits(const ProbeElf& probe, const std::string& abi, const std::string& abiList);

// The probe for an ABI: beside the installed tool (libexec/oal-cpuinfo), or in its build tree.
// "" when there is none, or when the ABI is not a plain name.
std::string probeForAbi(const std::string& abi);

#endif  // TOOLS_OAL_CPUINFO_PHONE_PROBE_H_
