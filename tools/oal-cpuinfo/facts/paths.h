// SPDX-License-Identifier: Apache-2.0
// Every file that the library may read, named by its exported path tables and read from them at
// run time, and the kernel's own files beside them that explain and capture add.
#ifndef TOOLS_OAL_CPUINFO_FACTS_PATHS_H_
#define TOOLS_OAL_CPUINFO_FACTS_PATHS_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "facts/events.h"

struct PathEntry {
  std::string name;  // "path_affected_cpus[3]"
  const char* path;  // as the table holds it: may be null or empty
  Entry entry;
};

// Every entry of every table, in table order; of the oppidx table the two rows that are read.
std::vector<PathEntry> libraryEntries();

// The entry that holds this very pointer (the library passes a table's entry to fopen), else
// the first whose text is the same, else Table::kUnknown.
Entry entryForPath(const char* path);

// "path_affected_cpus[3]".
std::string entryName(Entry entry);

// What every table entry names at one moment, as device paths: null for an entry that names no
// file, "" for an empty one.
struct TableSnapshot {
  std::map<std::pair<Table, int32_t>, std::optional<std::string>> entries;
  // The entry's device path; null past a table's end, as the library's lookup gives.
  std::optional<std::string> path(Entry entry) const;
};

// The tables as they stand, with the root prefix of re-rooted entries taken off.
TableSnapshot currentTables(const std::string& root);

// possible, present, online and offline, then per CPU 0 to 15 cpu_capacity,
// cpufreq/related_cpus, cpufreq/cpuinfo_max_freq, and the bounds, device-tree capacity, topology
// lists and cpufreq stats that plan reads.
std::vector<std::string> contextPaths();

// The library's files (each once, null and empty entries left out), then the context files.
std::vector<std::string> allPaths();

// A device path as a person reads it: "cpu0/cpufreq/affected_cpus" below the CPU folder.
std::string shortPath(const std::string& path);

// The device path of a path the library opened below root.
std::string devicePath(const std::string& root, const char* path);

inline const std::string kCpuRoot = "/sys/devices/system/cpu/";

#endif  // TOOLS_OAL_CPUINFO_FACTS_PATHS_H_
