// SPDX-License-Identifier: Apache-2.0
// The probe verify sends: which one fits the phone's ABI, and what its ELF header says.
#include "phone/probe.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The host's own ABI, by Android's names.
const char* hostAbi() {
#if defined(__aarch64__)
  return "arm64-v8a";
#elif defined(__x86_64__)
  return "x86_64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "armeabi-v7a";
#else
  return "";
#endif
}

std::string executableDir() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  const std::string exe(path, size_t(n));
  return exe.substr(0, exe.rfind('/'));
}

// The Android ABIs that execute an ELF program, by e_ident's class and e_machine.
struct ElfAbis {
  int bits;
  unsigned machine;
  std::vector<std::string> abis;
};
const ElfAbis kElfAbis[] = {
    {64, 183, {"arm64-v8a"}},              // EM_AARCH64
    {32, 40, {"armeabi-v7a", "armeabi"}},  // EM_ARM
    {64, 62, {"x86_64"}},                  // EM_X86_64
    {32, 3, {"x86"}},                      // EM_386
    {64, 243, {"riscv64"}},                // EM_RISCV
    {32, 8, {"mips"}},                     // EM_MIPS
    {64, 8, {"mips64"}},
};

}  // namespace

ProbeElf probeElf(const std::string& bytes) {
  ProbeElf out;
  // e_ident is 16 bytes and e_type 2; e_machine follows in the file's own byte order.
  if (bytes.size() < 20 || bytes.compare(0, 4, "\177ELF") != 0) return out;
  const auto byte = [&](size_t k) { return unsigned(static_cast<unsigned char>(bytes[k])); };
  const unsigned data = byte(5);
  if (data != 1 && data != 2) return out;
  out.elf = true;
  out.bits = byte(4) == 1 ? 32 : byte(4) == 2 ? 64 : 0;
  out.machine = data == 1 ? byte(18) | byte(19) << 8 : byte(18) << 8 | byte(19);
  // Every Android ABI is little-endian.
  out.big_endian = data == 2;
  if (out.big_endian) return out;
  for (const ElfAbis& e : kElfAbis) {
    if (e.bits == out.bits && e.machine == out.machine) out.abis = e.abis;
  }
  return out;
}

bool probeFits(const ProbeElf& probe, const std::string& abi, const std::string& abiList) {
  const std::string runs = "," + abiList + "," + abi + ",";
  return std::ranges::any_of(probe.abis, [&](const std::string& a) {
    return runs.find("," + a + ",") != std::string::npos;
  });
}

std::string probeForAbi(const std::string& abi) {
  // The phone's word becomes part of a file name: an ABI's characters only.
  const bool plain = !abi.empty() && std::ranges::all_of(abi, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
  if (!plain) return "";
  const std::string name = abi == hostAbi() ? "oal-probe" : "oal-probe-" + abi;
  const std::string dir = executableDir();
  if (dir.empty()) return "";
  // Installed, then in the build tree.
  std::string installed = dir + "/../libexec/oal-cpuinfo/" + name;
  if (access(installed.c_str(), R_OK) == 0) return installed;
  std::string built = dir + "/../oal-probe/" + name;
  if (access(built.c_str(), R_OK) == 0) return built;
  return "";
}
