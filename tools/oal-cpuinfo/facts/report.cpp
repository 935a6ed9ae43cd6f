// SPDX-License-Identifier: Apache-2.0
#include "facts/report.h"

#include <errno.h>

#include <algorithm>

// Holds the small conversions behind the report: errno to cause, open event to file fact, result
// to name, CPU mask to list, and record counts to loop bounds. They keep no state. Errors that are
// neither a missing file nor a refusal share one general cause.
Cause causeOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return Cause::kFileMissing;
    case EACCES:
    case EPERM: return Cause::kFileDenied;
    default: return Cause::kFileError;
  }
}

FileFact openFact(Stage stage, const Event& open) {
  FileFact f;
  f.stage = stage;
  f.entry = open.entry;
  f.path = open.path;
  f.opened = open.opened;
  f.error = open.error;
  f.directory = open.directory;
  if (!open.opened) f.took.kind = Took::Kind::kNotOpened;
  // This comes after the test for a failed open, so a folder is named as such; other opened files
  // stay kNothing until the stage fills them in.
  if (open.directory) f.took.kind = Took::Kind::kFolder;
  return f;
}

const char* resultName(int32_t result) {
  switch (result) {
    case 0: return "ok";
    case VCODEC_CPUINFO_ERR_NO_RECORD: return "VCODEC_CPUINFO_ERR_NO_RECORD";
    case VCODEC_CPUINFO_ERR_TOPOLOGY: return "VCODEC_CPUINFO_ERR_TOPOLOGY";
    case VCODEC_CPUINFO_ERR_OPP_TABLE: return "VCODEC_CPUINFO_ERR_OPP_TABLE";
    case VCODEC_CPUINFO_ERR_CAPACITY: return "VCODEC_CPUINFO_ERR_CAPACITY";
    default: return "unknown result";
  }
}

std::vector<int32_t> cpusOf(uint32_t mask) {
  std::vector<int32_t> out;
  for (int32_t cpu = 0; cpu < 32; ++cpu) {
    if (((mask >> cpu) & 1u) != 0) out.push_back(cpu);
  }
  return out;
}

int32_t firstCpu(uint32_t mask) {
  const std::vector<int32_t> cpus = cpusOf(mask);
  return cpus.empty() ? 0 : cpus.front();
}

std::string cpuList(uint32_t mask) {
  std::string out;
  for (int cpu = 0; cpu < 32; ++cpu) {
    if (((mask >> cpu) & 1u) == 0) continue;
    int last = cpu;
    while (last + 1 < 32 && ((mask >> (last + 1)) & 1u) != 0) ++last;
    if (!out.empty()) out += ",";
    out += std::to_string(cpu);
    if (last > cpu) out += "-" + std::to_string(last);
    // Jumps to the end of the run, so the mask 0x10f gives "0-3,8".
    cpu = last;
  }
  return out.empty() ? "none" : out;
}

int32_t shownClusters(const VCodecCPUInfo& record) {
  // Callers index the record's arrays up to this number, so a count out of range must not get
  // through.
  return std::clamp<int32_t>(record.nr_clusters, 0, VCODEC_MAX_CLUSTERS);
}

int32_t shownOpps(const VCodecCPUInfo& record, int32_t cluster) {
  // The cluster is not checked here and must be a valid index into nr_opps.
  return std::clamp<int32_t>(record.nr_opps[cluster], 0, VCODEC_MAX_OPP_NUM);
}
