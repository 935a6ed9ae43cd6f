// SPDX-License-Identifier: Apache-2.0
// The words of verify: where the probe ran, and a probe the phone cannot execute.
#include "print/words.h"

// The domain and the folder are replaced independently of each other, so a phone that said one of
// them still gets it printed.
std::string verifyRanWords(const VerifyReport& report) {
  const std::string as = report.ran_as.empty() ? "a domain the phone did not say (id -Z gave "
                                                 "nothing)"
                                               : report.ran_as;
  return "the probe ran as " + as + " from " +
         (report.from.empty() ? std::string("a folder the phone did not say") : report.from);
}

const char* verifyCodecDomainCode() { return "answered by the policy, not exercised"; }

std::string verifyCodecDomainWords() {
  return "the codec's domain was not exercised: the probe ran in adb's shell, so what the "
         "codec may open is answered by the policy (explain --domain), not by this run";
}

namespace {

// How a program's machine reads, by e_ident's class and e_machine.
struct MachineWords {
  int bits;
  unsigned machine;
  const char* words;
};
// Rows are matched on the class and the machine together, because the machine number alone is
// ambiguous: 8 is in the table both for 32 and for 64 bits.
const MachineWords kMachineWords[] = {
    {64, 183, "an arm64 program"}, {32, 40, "a 32-bit arm program"}, {64, 62, "an x86-64 program"},
    {32, 3, "an x86 program"},     {64, 243, "a riscv64 program"},   {32, 8, "a mips program"},
    {64, 8, "a mips64 program"},
};

}  // namespace

std::string probeMismatchWords(const ProbeElf& probe, const std::string& abi) {
  std::string what;
  for (const MachineWords& m : kMachineWords) {
    // The rows say nothing of byte order, so a big-endian probe matches none of them and gets the
    // built phrase below.
    if (!probe.big_endian && m.bits == probe.bits && m.machine == probe.machine) what = m.words;
  }
  // For example, 64 bits, big-endian and machine 21 give "a 64-bit big-endian program for ELF
  // machine 21". With bits at 0 the width is left out.
  if (what.empty()) {
    what = std::string(probe.bits == 0 ? "a" : "a " + std::to_string(probe.bits) + "-bit") +
           (probe.big_endian ? " big-endian" : "") + " program for ELF machine " +
           std::to_string(probe.machine);
  }
  // The clause is added to either wording, the table's or the built one.
  if (probe.abis.empty()) what += ", which no Android ABI runs";
  return "the probe is " + what + "; this phone is " +
         (abi.empty() ? std::string("of an ABI it did not say") : abi);
}

std::string probeNotElfWords(const std::string& path) {
  return "the probe " + path + " is not an ELF program, so no phone can execute it";
}
