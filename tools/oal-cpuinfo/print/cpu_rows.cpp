// SPDX-License-Identifier: Apache-2.0
#include "print/cpu_rows.h"

#include <algorithm>

#include "data/parts.h"
#include "facts/kernel.h"

namespace {

// The kernel's facts of row.cpu: its policy's first CPU, top frequency and capacity.
void addKernelFacts(CpuRow& row, const KernelView& kernel) {
  // Every entry is scanned without stopping at a match. A CPU that kernel.cpus does not list keeps
  // policy, max_freq and capacity empty.
  for (const KernelCpu& k : kernel.cpus) {
    if (k.cpu != row.cpu) continue;
    if (k.related_cpus) {
      const std::vector<int32_t> policy = parseCpuList(*k.related_cpus);
      // The emptiness test must come first, since min_element of an empty list has nothing to
      // dereference. A list of 4-7 gives policy 4.
      if (!policy.empty()) row.policy = *std::ranges::min_element(policy);
    }
    row.max_freq = k.cpuinfo_max_freq;
    row.capacity = k.cpu_capacity;
  }
}

}  // namespace

std::vector<CpuRow> cpuRows(const Report& report) {
  std::vector<int32_t> online;
  if (report.kernel.online) online = parseCpuList(*report.kernel.online);
  std::vector<CpuRow> rows;
  for (const CpuFacts& c : report.cpus) {
    CpuRow row;
    row.cpu = c.cpu;
    // Without the kernel's list the field stays none, so unknown is not confused with offline.
    if (report.kernel.online) row.online = std::ranges::find(online, c.cpu) != online.end();
    for (int32_t i = 0; i < shownClusters(report.record) && !row.cluster; ++i) {
      // A mask holds 32 bits and a shift outside 0 to 31 is undefined, so other CPUs get no
      // cluster. The first cluster that matches wins.
      if (c.cpu >= 0 && c.cpu < 32 && ((report.record.cpumask[i] >> c.cpu) & 1u) != 0) {
        row.cluster = i;
      }
    }
    if (row.cluster && report.record.capacity[*row.cluster] != 0) {
      row.rank = report.record.capacity[*row.cluster];
    }
    addKernelFacts(row, report.kernel);
    row.part = c.part;
    if (c.part) row.core = coreName(c.implementer.value_or(0), *c.part);
    row.model = c.model;
    row.model_from = c.model_from;
    rows.push_back(row);
  }
  return rows;
}
