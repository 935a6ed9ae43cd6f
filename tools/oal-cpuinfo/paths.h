// SPDX-License-Identifier: Apache-2.0
// Every file that the library may read, named by its exported path tables and read from them at
// run time, and the kernel's own files beside them that explain and capture add.
#ifndef TOOLS_OAL_CPUINFO_PATHS_H_
#define TOOLS_OAL_CPUINFO_PATHS_H_

#include <string>
#include <vector>

struct PathEntry {
  std::string name;  // "path_affected_cpus[3]"
  const char* path;  // as the table holds it: may be null or empty
};

// Every entry of every table, in table order; of the oppidx table the two rows that are read.
std::vector<PathEntry> libraryEntries();

// possible, present and online, then per CPU 0 to 15 cpu_capacity, cpufreq/related_cpus and
// cpufreq/cpuinfo_max_freq.
std::vector<std::string> contextPaths();

// The library's files (each once, null and empty entries left out), then the context files.
std::vector<std::string> allPaths();

// A device path as a person reads it: "cpu0/cpufreq/affected_cpus" below the CPU folder.
std::string shortPath(const std::string& path);

inline const std::string kCpuRoot = "/sys/devices/system/cpu/";

#endif  // TOOLS_OAL_CPUINFO_PATHS_H_
