// SPDX-License-Identifier: Apache-2.0
// What the library did, as the trace saw it: its opens and closes with the record at each, what
// each of its scans matched and took, and each core model lookup. Plain data, so that every
// stage's explanation can be built and tested from a handful of events.
#ifndef TOOLS_OAL_CPUINFO_FACTS_EVENTS_H_
#define TOOLS_OAL_CPUINFO_FACTS_EVENTS_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "jpeg_oal.h"

// The library's path tables.
enum class Table {
  kIsBigLittle,
  kNrClusters,
  kCpusPerCluster,
  kLittleCpumask,
  kBigCpumask,
  kPpmDump,             // path_ppm_cluster_freq_table, by cluster
  kScalingFrequencies,  // path_scaling_available_frequencies, by CPU
  kAffectedCpus,        // path_affected_cpus, by CPU
  kOppidx,              // path_cpu_freq_oppidx_table, index = row * 4 + cluster
  kCpuinfo,
  kCompatible,  // path_cpu_compatible, by CPU
  kUnknown,     // a file no table entry names
};

// One entry of one table.
struct Entry {
  Table table = Table::kUnknown;
  int32_t index = 0;
  bool operator==(const Entry&) const = default;
};

// One fscanf or sscanf of the library's on an open file's text.
struct Scan {
  std::string format;           // the library's literal format
  int result = 0;               // what the call returned
  std::vector<int64_t> values;  // after the call, each storing conversion's target in order
  std::string text;             // for sscanf, the line it scanned (at most 255 bytes)
};

struct Event {
  enum class Kind { kOpen, kClose, kScan, kModel } kind = Kind::kOpen;
  Entry entry;
  std::string path;  // device path: the --root prefix taken off
  // kOpen
  bool opened = false;
  int error = 0;           // errno of a failed open
  bool directory = false;  // opened, but a folder: every read fails
  // kOpen and kClose: the watched record at that moment
  VCodecCPUInfo record{};
  // kScan
  Scan scan;
  // kModel: a getProcessor call and its result
  int32_t cpu = 0;
  int32_t model = -1;
};

using Events = std::vector<Event>;

#endif  // TOOLS_OAL_CPUINFO_FACTS_EVENTS_H_
