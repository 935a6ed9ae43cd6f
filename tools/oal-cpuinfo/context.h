// SPDX-License-Identifier: Apache-2.0
// What the tool reads itself, for display: the context files and the parts that /proc/cpuinfo
// names. The library's decisions never come from here.
#ifndef TOOLS_OAL_CPUINFO_CONTEXT_H_
#define TOOLS_OAL_CPUINFO_CONTEXT_H_

#include <stdint.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report.h"

// The bytes of root + path, or nothing when it cannot be opened or read.
std::optional<std::string> readDeviceFile(const std::string& root, const std::string& path);

// The file's text with white space runs made single blanks and the ends trimmed.
std::string collapse(const std::string& text);

// "0-3,8" as CPU numbers; what does not parse is left out.
std::vector<int32_t> parseCpuList(const std::string& text);

struct CpuinfoBlock {
  bool listed = false;  // a "processor" line names the CPU
  std::optional<uint32_t> implementer, part;
};

// For each CPU that a "processor" line names: the first "CPU implementer" and "CPU part" lines
// after it, as old kernels print one shared block after all the processor lines.
std::map<int32_t, CpuinfoBlock> readCpuinfo(const std::string& root, const std::string& path);

// possible, present, online, and for each CPU its cpufreq policy, capacity and top frequency.
KernelView readKernelView(const std::string& root, const std::vector<int32_t>& cpus);

#endif  // TOOLS_OAL_CPUINFO_CONTEXT_H_
