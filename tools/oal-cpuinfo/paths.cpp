// SPDX-License-Identifier: Apache-2.0
#include "paths.h"

#include <algorithm>

#include "jpeg_oal.h"

namespace {

template <size_t N>
void addTable(std::vector<PathEntry>& out, const std::string& name, const char* (&table)[N]) {
  for (size_t k = 0; k < N; ++k) out.push_back({name + "[" + std::to_string(k) + "]", table[k]});
}

}  // namespace

std::vector<PathEntry> libraryEntries() {
  std::vector<PathEntry> out = {{"path_is_big_little", path_is_big_little},
                                {"path_nr_clusters", path_nr_clusters},
                                {"path_cpus_per_cluster", path_cpus_per_cluster},
                                {"path_little_cpumask", path_little_cpumask},
                                {"path_big_cpumask", path_big_cpumask}};
  addTable(out, "path_ppm_cluster_freq_table", path_ppm_cluster_freq_table);
  addTable(out, "path_scaling_available_frequencies", path_scaling_available_frequencies);
  addTable(out, "path_affected_cpus", path_affected_cpus);
  for (int row = 0; row < 2; ++row) {
    addTable(out, "path_cpu_freq_oppidx_table[" + std::to_string(row) + "]",
             path_cpu_freq_oppidx_table[row]);
  }
  out.push_back({"path_cpuinfo", path_cpuinfo});
  addTable(out, "path_cpu_compatible", path_cpu_compatible);
  return out;
}

std::vector<std::string> contextPaths() {
  std::vector<std::string> out = {kCpuRoot + "possible", kCpuRoot + "present", kCpuRoot + "online"};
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
