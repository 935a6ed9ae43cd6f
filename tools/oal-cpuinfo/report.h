// SPDX-License-Identifier: Apache-2.0
// What the inspector learns about one device: the library's result and record, each file it
// opened, the failure in words, what every CPU is, and what the kernel says itself. Text and
// JSON are two ways of printing one Report, so they cannot tell two stories.
#ifndef TOOLS_OAL_CPUINFO_REPORT_H_
#define TOOLS_OAL_CPUINFO_REPORT_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "jpeg_oal.h"

// One fopen of the library's, in the order it made them. Paths are device paths, without
// the --root prefix.
struct FileOpen {
  std::string
      stage;  // "topology", "operating-points", "capacity", or "cpus" for the per-CPU lookups
  std::string path;
  bool opened = false;
  int error = 0;           // errno of a failed open
  bool directory = false;  // opened, but a folder: every read fails
  std::string took;        // what the library took from it, in words
};

struct Failure {
  std::string stage;  // "topology", "operating-points" or "capacity"
  std::optional<std::string> path;
  std::optional<int32_t> cluster;
  std::string reason;
};

struct CpuFacts {
  int32_t cpu = 0;
  std::optional<uint32_t> implementer;    // "CPU implementer" of /proc/cpuinfo, for display
  std::optional<uint32_t> part;           // "CPU part"
  std::string part_name;                  // from the display table, "" when not listed
  int32_t model = -1;                     // what getProcessor gives
  std::optional<std::string> model_from;  // "cpuinfo" or "device-tree"
  std::string why;                        // how the model came about, or why there is none
};

struct KernelCpu {
  int32_t cpu = 0;
  std::optional<std::string> related_cpus;
  std::optional<int64_t> cpu_capacity;
  std::optional<int64_t> cpuinfo_max_freq;
};

// The kernel's own view, from files the library does not read.
struct KernelView {
  std::optional<std::string> possible, present, online;
  std::vector<KernelCpu> cpus;
  std::vector<std::string> disagreements;
};

struct Report {
  int32_t result = 0;
  VCodecCPUInfo record{};
  std::optional<Failure> failure;
  std::vector<FileOpen> files;
  std::vector<CpuFacts> cpus;
  KernelView kernel;
  // The stage-by-stage walk must end as the query itself does; if not, this says how.
  std::optional<std::string> walk_mismatch;
};

// The name of a query result ("ok", "VCODEC_CPUINFO_ERR_TOPOLOGY", ...).
const char* resultName(int32_t result);

// "0-3,8" for the CPUs of a mask, "none" for an empty one.
std::string cpuList(uint32_t mask);

// The number of clusters of the record worth showing: nr_clusters held to 0..4.
int32_t shownClusters(const VCodecCPUInfo& record);

// The meaningful entries of a cluster's row: nr_opps held to 0..32.
int32_t shownOpps(const VCodecCPUInfo& record, int32_t cluster);

#endif  // TOOLS_OAL_CPUINFO_REPORT_H_
