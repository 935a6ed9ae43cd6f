// SPDX-License-Identifier: Apache-2.0
#include "facts/paths.h"

#include <string.h>

#include <algorithm>

#include "jpeg_oal_paths.h"

namespace {

// The oppidx table's rows 2 and 3 are never read.
constexpr int32_t kOppidxEntriesRead = 2 * VCODEC_MAX_CLUSTERS;

// Lists the files the library may open by walking its exported path tables, and translates between
// table entries, pointers and device paths. JPEG_OAL_PATH_TABLES expands to one addTable call per
// table, and the running number of the call becomes the Table value, so the list and the enum must
// keep the same order. The lookups build the list anew on each call and so see the tables as they
// stand then. A PathEntry keeps the table's own pointer, while a TableSnapshot holds copied
// strings that later changes to the tables do not touch.
void addTable(std::vector<PathEntry>& out, const char* name, Table table,
              const char* const* entries, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    std::string entryName = name;
    if (table == Table::kOppidx) {
      if (k >= kOppidxEntriesRead) break;
      entryName += "[" + std::to_string(k / VCODEC_MAX_CLUSTERS) + "][" +
                   std::to_string(k % VCODEC_MAX_CLUSTERS) + "]";
    } else if (count > 1) {
      entryName += "[" + std::to_string(k) + "]";
    }
    out.push_back({entryName, entries[k], {table, k}});
  }
}

}  // namespace

// Table follows the list's order.
#define COUNT_TABLE(name, entries) +1  // NOLINT(bugprone-macro-parentheses): a sum of terms
// Each table adds 1, so kUnknown must equal the number of tables. This catches a table added on
// one side only, but not two that are swapped.
static_assert(static_cast<int>(Table::kUnknown) == 0 JPEG_OAL_PATH_TABLES(COUNT_TABLE));
#undef COUNT_TABLE

std::vector<PathEntry> libraryEntries() {
  std::vector<PathEntry> out;
  int table = 0;
// The cast lets a single pointer, a row and a two-dimensional table all be walked as one flat run
// of entries.
#define ADD_TABLE(name, entries)                                                                   \
  addTable(out, #name, static_cast<Table>(table++), reinterpret_cast<const char* const*>(&(name)), \
           static_cast<int32_t>(entries));
  JPEG_OAL_PATH_TABLES(ADD_TABLE)
#undef ADD_TABLE
  return out;
}

Entry entryForPath(const char* path) {
  const std::vector<PathEntry> entries = libraryEntries();
  for (const PathEntry& e : entries) {
    // The address is tried across all entries first, because two entries can hold the same text
    // and only the pointer tells which was used.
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
  // Only a leading root is cut: "/tmp/t" turns "/tmp/t/sys/x" into "/sys/x". The root must come
  // without a final slash, or the path loses its leading one.
  if (!root.empty() && p.compare(0, root.size(), root) == 0) p.erase(0, root.size());
  return p;
}

TableSnapshot currentTables(const std::string& root) {
  TableSnapshot snapshot;
  for (const PathEntry& e : libraryEntries()) {
    std::optional<std::string> path;
    // A null entry stays absent here, while an empty one is stored as "", so the two remain
    // distinct.
    if (e.path != nullptr) path = devicePath(root, e.path);
    snapshot.entries[{e.entry.table, e.entry.index}] = path;
  }
  return snapshot;
}

std::vector<std::string> contextPaths() {
  std::vector<std::string> out = {kCpuRoot + "possible", kCpuRoot + "present", kCpuRoot + "online",
                                  kCpuRoot + "offline"};
  for (int cpu = 0; cpu < VCODEC_MAX_CPUS; ++cpu) {
    const std::string dir = kCpuRoot + "cpu" + std::to_string(cpu) + "/";
    out.push_back(dir + "cpu_capacity");
    out.push_back(dir + "cpufreq/related_cpus");
    out.push_back(dir + "cpufreq/cpuinfo_max_freq");
    // What plan reads to group the CPUs, to find a missing frequency list or its bounds, and to
    // order the clusters (the device tree's capacity is 4 bytes, big-endian).
    out.push_back(dir + "cpufreq/cpuinfo_min_freq");
    out.push_back(dir + "of_node/capacity-dmips-mhz");
    out.push_back(dir + "topology/cluster_cpus_list");
    out.push_back(dir + "topology/core_siblings_list");
    out.push_back(dir + "cpufreq/stats/time_in_state");
  }
  return out;
}

std::vector<std::string> allPaths() {
  std::vector<std::string> out;
  auto add = [&out](const std::string& path) {
    // A linear search instead of a set keeps the order of first appearance, with the library's
    // files ahead of the context files.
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
