// SPDX-License-Identifier: Apache-2.0
// Which cores a cluster has: the part in its lowest CPU's own /proc/cpuinfo block, else what
// the engineer states for CPUs the capture could not see. The library's walk takes a cluster's
// model from its lowest CPU that gives one, so its cores are that CPU's.
#ifndef TOOLS_OAL_CPUINFO_FACTS_CLUSTER_CORE_H_
#define TOOLS_OAL_CPUINFO_FACTS_CLUSTER_CORE_H_

#include <stdint.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/parts.h"
#include "facts/report.h"

// What a CPU's own /proc/cpuinfo block says: its part and implementer lines, if it has them.
struct OwnBlock {
  bool shared = false;  // every processor line first, then one block for all
  std::optional<uint32_t> implementer, part;
};

OwnBlock ownBlock(const std::string& root, int32_t cpu);

// The cores the engineer states for CPUs a capture could not see: --layout CPUS:CORE,...
struct Layout {
  std::map<int32_t, const CoreFacts*> cores;
};

// "0-3:cortex-a55,7:cortex-x1" into out: "" or what is wrong with it.
std::string parseLayout(const std::string& text, Layout& out);

// "" or, for the first CPU the layout names whose own /proc/cpuinfo block below root shows
// another part, what the two say.
std::string layoutConflict(const Layout& layout, const std::string& root);

// A cluster's cores, and where they were read.
struct ClusterCore {
  const CoreFacts* core = nullptr;  // null for a part the table lacks, or none
  std::optional<uint32_t> implementer, part;
  int32_t cpu = -1;  // the CPU they are read from; -1 for none
  bool from_layout = false;
};

ClusterCore clusterCore(const std::string& root, uint32_t mask, const Layout& layout);

// The class's rank, 0 for a cluster whose cores have none.
int coreClassRank(const ClusterCore& core);

// The record's ranks against the published classes of the clusters' cores: a pair where the
// cluster of the lower class ranks at or above the other. Only for a query that succeeded.
std::vector<Disagreement> classDisagreements(const Report& report, const std::string& root);

// The kernel view's facts on the ranks: cpu_capacity that orders nothing, clusters that come
// from the cpufreq policies alone, and the pairs of clusters whose ranks tie or rest on the first
// listed frequency.
void addRankFacts(Report& report, const std::string& root);

#endif  // TOOLS_OAL_CPUINFO_FACTS_CLUSTER_CORE_H_
