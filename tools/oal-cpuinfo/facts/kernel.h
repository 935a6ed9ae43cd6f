// SPDX-License-Identifier: Apache-2.0
// The kernel's own view of the CPUs, from files the library does not read, and where it and the
// library's result disagree.
#ifndef TOOLS_OAL_CPUINFO_FACTS_KERNEL_H_
#define TOOLS_OAL_CPUINFO_FACTS_KERNEL_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "facts/report.h"

// "0-3,8" or "0 1 2 3" as CPU numbers; what does not parse is left out, a range holds at most
// 4096 CPUs.
std::vector<int32_t> parseCpuList(const std::string& text);

// The text with white space runs made single blanks and the ends trimmed.
std::string collapse(const std::string& text);

// possible, present, online, and for each CPU its cpufreq policy, capacity and top frequency.
KernelView readKernelView(const std::string& root, const std::vector<int32_t>& cpus);

// The policies (related_cpus) against the clusters, and, after a successful query,
// cpu_capacity and cpuinfo_max_freq against the ranks.
std::vector<Disagreement> compareWithKernel(const KernelView& kernel, const VCodecCPUInfo& record,
                                            int32_t result);

#endif  // TOOLS_OAL_CPUINFO_FACTS_KERNEL_H_
