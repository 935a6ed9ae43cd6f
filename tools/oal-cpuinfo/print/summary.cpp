// SPDX-License-Identifier: Apache-2.0
#include "print/summary.h"

#include <stdio.h>

#include <algorithm>

#include "data/parts.h"
#include "facts/next_step.h"
#include "facts/paths.h"
#include "files/printable.h"
#include "print/words.h"

namespace {

// The values are taken as kHz, whatever the source gave.
std::string ghz(int32_t khz) {
  // Dividing by the double 1e6 keeps the fraction: 2016000 kHz prints as "2.02 GHz". An int32_t in
  // GHz fits the buffer with room to spare.
  char text[32];
  snprintf(text, sizeof text, "%.2f GHz", khz / 1e6);
  return text;
}

// Builds one cluster's part of the line: CPUs, core, operating points, rank. Unknown pieces are
// left out, except operating points that were not read, which are said to be so unless the
// topology stage itself failed.
std::string clusterWords(const Report& report, int32_t i) {
  const VCodecCPUInfo& r = report.record;
  std::string out = cpuList(r.cpumask[i]);
  const std::string core = clusterCore(report, r.cpumask[i]);
  if (!core.empty()) out += " " + core;
  // The operating points exist once their stage ran for this cluster.
  const bool topologyFailed = report.failure && report.failure->stage == Stage::kTopology;
  if (!topologyFailed && !oppsRead(report, i)) {
    out += " operating points not read";
  } else if (!topologyFailed) {
    // The count printed is the record's own, while the maximum looks at the first n entries only.
    // With n at 0 max_element would return the end pointer, which must not be dereferenced.
    // Searching for the maximum works for tables in rising or falling order.
    const int32_t n = shownOpps(r, i);
    out += " " + std::to_string(r.nr_opps[i]) + (r.nr_opps[i] == 1 ? " OPP" : " OPPs");
    if (n > 0) out += " " + ghz(*std::max_element(r.opp_table[i], r.opp_table[i] + n));
  }
  if (r.capacity[i] != 0) out += " rank " + std::to_string(r.capacity[i]);
  return out;
}

}  // namespace

std::string treeWords(const Report& report) {
  std::string out;
  if (report.overlay) {
    out =
        report.overlay_of ? "overlay of " + printableShort(*report.overlay_of) : "a plan's overlay";
  }
  if (report.kit) out += (out.empty() ? "" : ", ") + std::string("kit folder");
  return out;
}

// Operating points are read cluster by cluster: a failure there at cluster 1 leaves cluster 0
// read, and 1 and later not. A capacity failure comes after them all; a topology failure, or one
// that names no cluster, counts as none read.
bool oppsRead(const Report& report, int32_t cluster) {
  const std::optional<Failure>& f = report.failure;
  return !f || f->stage == Stage::kCapacity ||
         (f->stage == Stage::kOperatingPoints && f->cluster && cluster < *f->cluster);
}

std::string clusterCore(const Report& report, uint32_t mask) {
  auto coreOf = [](const CpuFacts& c) {
    // A missing implementer is looked up as 0; without a part there is no lookup at all.
    return c.part ? coreFacts(c.implementer.value_or(0), *c.part) : nullptr;
  };
  // The CPU that gives the model, as the library walks the cluster; else its first named core.
  for (const CpuFacts& c : report.cpus) {
    // The range test must precede the shift, since cpu may not fit the 32-bit mask.
    if (c.cpu >= 0 && c.cpu < 32 && ((mask >> c.cpu) & 1u) != 0 && c.model != -1) {
      return modelWords(c.model, coreOf(c));
    }
  }
  // Reached only when no CPU in the mask has a model, so a name found here stands without a model
  // number.
  for (const CpuFacts& c : report.cpus) {
    if (c.cpu < 0 || c.cpu >= 32 || ((mask >> c.cpu) & 1u) == 0) continue;
    if (const CoreFacts* core = coreOf(c)) return core->core;
  }
  return "";
}

std::string summaryLine(const Report& report, const std::string& root) {
  std::string line = std::to_string(report.result) + " " + resultName(report.result);
  if (const std::string tree = treeWords(report); !tree.empty()) line += " (" + tree + ")";
  if (report.failure) {
    const Failure& f = *report.failure;
    line += std::string(": ") + causeCode(f.cause);
    if (f.path) line += " " + shortPath(*f.path);
    if (f.cluster) line += " (cluster " + std::to_string(*f.cluster) + ")";
  }
  const int32_t n = report.record.nr_clusters;
  line += ": " + std::to_string(n) + (n == 1 ? " cluster" : " clusters");
  // Clusters with an empty mask are skipped, so the index cannot tell which one is printed first;
  // this flag picks ": " or " | ".
  bool first = true;
  for (int32_t i = 0; i < shownClusters(report.record); ++i) {
    if (report.record.cpumask[i] == 0) continue;
    line += (first ? ": " : " | ") + clusterWords(report, i);
    first = false;
  }
  if (const std::optional<std::string> next = nextStep(report, root)) line += " | next: " + *next;
  return line;
}
