// SPDX-License-Identifier: Apache-2.0
#include "paths.h"

#include <string.h>

#include <algorithm>

#include "jpeg_oal.h"

namespace {

template <size_t N>
void addTable(std::vector<PathEntry>& out, const std::string& name, Table table,
              const char* (&entries)[N], int32_t first = 0) {
  for (size_t k = 0; k < N; ++k) {
    out.push_back({name + "[" + std::to_string(k) + "]", entries[k],
                   {table, first + static_cast<int32_t>(k)}});
  }
}

}  // namespace

std::vector<PathEntry> libraryEntries() {
  std::vector<PathEntry> out = {
      {"path_is_big_little", path_is_big_little, {Table::kIsBigLittle, 0}},
      {"path_nr_clusters", path_nr_clusters, {Table::kNrClusters, 0}},
      {"path_cpus_per_cluster", path_cpus_per_cluster, {Table::kCpusPerCluster, 0}},
      {"path_little_cpumask", path_little_cpumask, {Table::kLittleCpumask, 0}},
      {"path_big_cpumask", path_big_cpumask, {Table::kBigCpumask, 0}}};
  addTable(out, "path_ppm_cluster_freq_table", Table::kPpmDump, path_ppm_cluster_freq_table);
  addTable(out, "path_scaling_available_frequencies", Table::kScalingFrequencies,
           path_scaling_available_frequencies);
  addTable(out, "path_affected_cpus", Table::kAffectedCpus, path_affected_cpus);
  for (int32_t row = 0; row < 2; ++row) {
    addTable(out, "path_cpu_freq_oppidx_table[" + std::to_string(row) + "]", Table::kOppidx,
             path_cpu_freq_oppidx_table[row], row * VCODEC_MAX_CLUSTERS);
  }
  out.push_back({"path_cpuinfo", path_cpuinfo, {Table::kCpuinfo, 0}});
  addTable(out, "path_cpu_compatible", Table::kCompatible, path_cpu_compatible);
  return out;
}

Entry entryForPath(const char* path) {
  const std::vector<PathEntry> entries = libraryEntries();
  for (const PathEntry& e : entries) {
    if (e.path == path) return e.entry;
  }
  for (const PathEntry& e : entries) {
    if (e.path != nullptr && path != nullptr && strcmp(e.path, path) == 0) return e.entry;
  }
  return {};
}

std::string entryName(Entry entry) {
  for (const PathEntry& e : libraryEntries()) {
    if (e.entry == entry) return e.name;
  }
  return "";
}

std::optional<std::string> TableSnapshot::path(Entry entry) const {
  const auto it = entries.find({entry.table, entry.index});
  return it == entries.end() ? std::nullopt : it->second;
}

std::string devicePath(const std::string& root, const char* path) {
  std::string p = path != nullptr ? path : "";
  if (!root.empty() && p.compare(0, root.size(), root) == 0) p.erase(0, root.size());
  return p;
}

TableSnapshot currentTables(const std::string& root) {
  TableSnapshot snapshot;
  for (const PathEntry& e : libraryEntries()) {
    std::optional<std::string> path;
    if (e.path != nullptr) path = devicePath(root, e.path);
    snapshot.entries[{e.entry.table, e.entry.index}] = path;
  }
  return snapshot;
}

std::vector<std::string> contextPaths() {
  std::vector<std::string> out = {kCpuRoot + "possible", kCpuRoot + "present",
                                  kCpuRoot + "online", kCpuRoot + "offline"};
  for (int cpu = 0; cpu < VCODEC_MAX_CPUS; ++cpu) {
    const std::string dir = kCpuRoot + "cpu" + std::to_string(cpu) + "/";
    out.push_back(dir + "cpu_capacity");
    out.push_back(dir + "cpufreq/related_cpus");
    out.push_back(dir + "cpufreq/cpuinfo_max_freq");
  }
  return out;
}

std::vector<std::string> allPaths() {
  std::vector<std::string> out;
  auto add = [&out](const std::string& path) {
    if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
  };
  for (const PathEntry& entry : libraryEntries()) {
    if (entry.path != nullptr && entry.path[0] != '\0') add(entry.path);
  }
  for (const std::string& path : contextPaths()) add(path);
  return out;
}

std::string shortPath(const std::string& path) {
  return path.compare(0, kCpuRoot.size(), kCpuRoot) == 0 ? path.substr(kCpuRoot.size()) : path;
}
