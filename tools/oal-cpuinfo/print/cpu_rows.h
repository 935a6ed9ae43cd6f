// SPDX-License-Identifier: Apache-2.0
// One row per CPU that a Report describes: what the library made of it (its cluster, model and
// rank) beside what the kernel says of it (online, cpufreq policy, top frequency, capacity).
#ifndef TOOLS_OAL_CPUINFO_PRINT_CPU_ROWS_H_
#define TOOLS_OAL_CPUINFO_PRINT_CPU_ROWS_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "facts/report.h"

struct CpuRow {
  int32_t cpu = 0;
  std::optional<bool> online;      // none when the kernel's online list is missing
  std::optional<int32_t> cluster;  // the record's cluster whose mask holds the CPU
  std::optional<int32_t> policy;   // the first CPU of its related_cpus
  std::optional<uint32_t> part;
  std::string core;  // the part's published name, "Cortex-A55"; "" when not listed
  int32_t model = -1;
  std::optional<std::string> model_from;
  std::optional<int64_t> max_freq;  // cpuinfo_max_freq, in kHz as cpufreq gives it
  std::optional<int64_t> capacity;  // the kernel's cpu_capacity
  std::optional<int32_t> rank;      // the cluster's rank, none while it is 0
};

// The rows of the CPUs the report describes, in its order.
std::vector<CpuRow> cpuRows(const Report& report);

#endif  // TOOLS_OAL_CPUINFO_PRINT_CPU_ROWS_H_
