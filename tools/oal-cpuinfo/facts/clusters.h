// SPDX-License-Identifier: Apache-2.0
// The clusters that the kernel's own topology and cpufreq files imply, for a kernel without the
// cputopo nodes: a physical cluster split by frequency domain.
#ifndef TOOLS_OAL_CPUINFO_FACTS_CLUSTERS_H_
#define TOOLS_OAL_CPUINFO_FACTS_CLUSTERS_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

// A CPU's own groupings: each only where the file lists the CPU itself.
struct CpuGroupings {
  int32_t cpu = 0;
  std::optional<std::vector<int32_t>>
      physical;  // topology/cluster_cpus_list, else core_siblings_list
  std::optional<std::vector<int32_t>> policy;  // cpufreq/related_cpus
};

struct DerivedClusters {
  std::vector<std::vector<int32_t>> clusters;  // ordered by lowest CPU
  std::vector<int32_t> unplaced;               // CPUs without a grouping, the last cluster's
  bool physical_dropped = false;               // every physical grouping was the CPU alone
  // Every CPU's physical grouping is one and the same, and only the cpufreq policies split it
  // (a DynamIQ design as GKI kernels describe it).
  bool one_physical = false;
};

// Over the CPUs in possible, in increasing order: each CPU not yet placed that has a grouping of
// its own takes the CPUs not yet placed that lie in both of them (a missing one constrains
// nothing). A CPU is never placed by another CPU's list alone; those left form one more cluster.
DerivedClusters deriveClusters(const std::vector<int32_t>& possible,
                               std::vector<CpuGroupings> groupings);

// Each CPU's groupings as the files below root give them.
std::vector<CpuGroupings> readGroupings(const std::string& root,
                                        const std::vector<int32_t>& possible);

#endif  // TOOLS_OAL_CPUINFO_FACTS_CLUSTERS_H_
