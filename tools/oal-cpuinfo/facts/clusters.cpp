// SPDX-License-Identifier: Apache-2.0
#include "facts/clusters.h"

#include <algorithm>
#include <optional>

#include "facts/kernel.h"
#include "facts/paths.h"
#include "files/tree.h"

namespace {

// Groups CPUs into clusters from the kernel's topology and cpufreq lists. readGroupings collects
// up to two lists per CPU through ownList, and deriveClusters discards physical lists that group
// nothing, then walks the CPUs upwards and lets clusterOf gather each cluster. The placed list is
// what keeps a CPU out of a second cluster.
bool contains(const std::vector<int32_t>& list, int32_t cpu) {
  return std::find(list.begin(), list.end(), cpu) != list.end();
}

// A list file that names the CPU itself, else nothing: on old kernels an offline CPU's cpufreq
// is a link to another CPU's policy.
std::optional<std::vector<int32_t>> ownList(const std::string& root, const std::string& path,
                                            int32_t cpu) {
  const TreeRead read = readTreeFile(root, path);
  if (!read.ok) return std::nullopt;
  std::vector<int32_t> cpus = parseCpuList(read.bytes);
  if (!contains(cpus, cpu)) return std::nullopt;
  return cpus;
}

// Some kernels give every CPU a physical grouping of itself alone: that groups nothing.
bool dropLoneGroupings(std::vector<CpuGroupings>& groupings) {
  // One list with more than one CPU keeps all of them, even the lone ones: {0,1}, {0,1}, {2} stays
  // as it is, while {0}, {1}, {2} is cleared and returns true.
  bool any = false;
  for (const CpuGroupings& g : groupings) {
    if (g.physical && g.physical->size() > 1) return false;
    any = any || g.physical.has_value();
  }
  for (CpuGroupings& g : groupings) g.physical.reset();
  return any;
}

// The CPUs not yet placed that lie in both of g's groupings.
std::vector<int32_t> clusterOf(const CpuGroupings& g, const std::vector<int32_t>& cpus,
                               const std::vector<int32_t>& placed) {
  std::vector<int32_t> cluster;
  for (int32_t other : cpus) {
    if (contains(placed, other)) continue;
    if (g.physical && !contains(*g.physical, other)) continue;
    if (g.policy && !contains(*g.policy, other)) continue;
    cluster.push_back(other);
  }
  return cluster;
}

}  // namespace

// With a physical list of 0-7 everywhere and policies 0-3, 4-6 and 7, CPU 0 takes 0-3, CPU 4 takes
// 4-6 and CPU 7 stays alone; one_physical is then true.
DerivedClusters deriveClusters(const std::vector<int32_t>& possible,
                               std::vector<CpuGroupings> groupings) {
  DerivedClusters out;
  out.physical_dropped = dropLoneGroupings(groupings);
  std::optional<std::vector<int32_t>> shared;
  bool one = true;
  for (const CpuGroupings& g : groupings) {
    if (!g.physical) continue;
    std::vector<int32_t> sorted = *g.physical;
    // Sorted so that the same CPUs listed in another order compare equal.
    std::sort(sorted.begin(), sorted.end());
    if (shared && *shared != sorted) one = false;
    shared = sorted;
  }
  std::vector<int32_t> cpus = possible;
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  std::vector<int32_t> placed;
  for (int32_t cpu : cpus) {
    if (contains(placed, cpu)) continue;
    const auto g = std::find_if(groupings.begin(), groupings.end(),
                                [&](const CpuGroupings& x) { return x.cpu == cpu; });
    if (g == groupings.end() || (!g->physical && !g->policy)) continue;
    const std::vector<int32_t> cluster = clusterOf(*g, cpus, placed);
    placed.insert(placed.end(), cluster.begin(), cluster.end());
    out.clusters.push_back(cluster);
  }
  for (int32_t cpu : cpus) {
    if (!contains(placed, cpu)) out.unplaced.push_back(cpu);
  }
  if (!out.unplaced.empty()) out.clusters.push_back(out.unplaced);
  // The unplaced CPUs were appended last but may hold the lowest number. front() needs non-empty
  // clusters, which readGroupings' lists ensure because each names its own CPU.
  std::sort(out.clusters.begin(), out.clusters.end(),
            [](const auto& a, const auto& b) { return a.front() < b.front(); });
  out.one_physical = one && shared && shared->size() > 1 && out.clusters.size() > 1;
  return out;
}

std::vector<CpuGroupings> readGroupings(const std::string& root,
                                        const std::vector<int32_t>& possible) {
  std::vector<CpuGroupings> out;
  for (int32_t cpu : possible) {
    const std::string dir = kCpuRoot + "cpu" + std::to_string(cpu) + "/";
    CpuGroupings g;
    g.cpu = cpu;
    const std::string cluster = dir + "topology/cluster_cpus_list";
    // The file's presence decides, not its content: if cluster_cpus_list exists but does not name
    // the CPU, physical stays empty and core_siblings_list is not tried.
    const bool hasCluster = inspectPath(root, cluster).kind == TreeKind::kRegular;
    g.physical = ownList(root, hasCluster ? cluster : dir + "topology/core_siblings_list", cpu);
    g.policy = ownList(root, dir + "cpufreq/related_cpus", cpu);
    out.push_back(g);
  }
  return out;
}
