// SPDX-License-Identifier: Apache-2.0
#include "scoped_paths.h"

#include "jpeg_oal.h"

namespace {

template <size_t N>
void addTable(std::vector<const char**>& out, const char* (&table)[N]) {
  for (const char*& entry : table) out.push_back(&entry);
}

}  // namespace

std::vector<const char**> ScopedPaths::entries() {
  std::vector<const char**> out = {&path_is_big_little,  &path_nr_clusters, &path_cpus_per_cluster,
                                   &path_little_cpumask, &path_big_cpumask, &path_cpuinfo};
  addTable(out, path_ppm_cluster_freq_table);
  addTable(out, path_scaling_available_frequencies);
  addTable(out, path_affected_cpus);
  for (auto& row : path_cpu_freq_oppidx_table) addTable(out, row);
  addTable(out, path_cpu_compatible);
  return out;
}

namespace {

// The compiled-in entries, taken before the first re-rooting, so that nested scopes re-root
// the kernel's paths rather than each other's.
const std::vector<const char*>& compiledIn() {
  static const std::vector<const char*> paths = [] {
    std::vector<const char*> out;
    for (const char** entry : ScopedPaths::entries()) out.push_back(*entry);
    return out;
  }();
  return paths;
}

}  // namespace

ScopedPaths::ScopedPaths(const std::string& root) {
  const std::vector<const char**> all = entries();
  const std::vector<const char*>& kernel = compiledIn();
  // The strings are all made before any pointer to them is taken.
  rooted_.reserve(all.size());
  for (size_t k = 0; k < all.size(); ++k) {
    saved_.emplace_back(all[k], *all[k]);
    const bool absolute = kernel[k] != nullptr && kernel[k][0] == '/';
    rooted_.push_back(absolute ? root + kernel[k] : std::string());
  }
  for (size_t k = 0; k < all.size(); ++k) {
    *all[k] = rooted_[k].empty() ? kernel[k] : rooted_[k].c_str();
  }
}

ScopedPaths::~ScopedPaths() {
  for (const auto& [entry, original] : saved_) *entry = original;
}
