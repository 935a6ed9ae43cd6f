// SPDX-License-Identifier: Apache-2.0
// The plan's topology stage: the cputopo nodes from the kernel's own topology and cpufreq lists.
#include <stdio.h>

#include "facts/clusters.h"
#include "facts/kernel.h"
#include "facts/paths.h"
#include "plan/plan_stages.h"
#include "print/step_words.h"

namespace {

uint32_t maskOf(const std::vector<int32_t>& cpus) {
  uint32_t mask = 0;
  for (int32_t cpu : cpus) {
    if (cpu >= 0 && cpu < 32) mask |= 1u << cpu;
  }
  return mask;
}

}  // namespace

// The cputopo nodes from the kernel's own topology and cpufreq lists.
Next topologyStep(const Failure& failure, const std::string& root) {
  const bool nodesMissing =
      (failure.cause == Cause::kFileMissing &&
       (failure.entry.table == Table::kIsBigLittle || failure.entry.table == Table::kNrClusters ||
        failure.entry.table == Table::kLittleCpumask ||
        failure.entry.table == Table::kBigCpumask)) ||
      failure.cause == Cause::kTooManyClustersForBigLittle;
  if (!nodesMissing) return blocked(blockedBy(Blocker::Kind::kFailure, failure));
  const std::optional<std::string> possible = deviceFile(root, kCpuRoot + "possible");
  if (!possible || parseCpuList(*possible).empty()) {
    Blocker b = blockedBy(Blocker::Kind::kNoKernelSource, failure);
    b.missing = missingWords(Missing::kPossible, -1);
    return blocked(b);
  }
  const std::vector<int32_t> cpus = parseCpuList(*possible);
  Fix fix;
  fix.kind = Fix::Kind::kTopology;
  fix.clusters = deriveClusters(cpus, readGroupings(root, cpus));
  const DerivedClusters& d = fix.clusters;
  Blocker unplaced = blockedBy(Blocker::Kind::kCpusUnplaced, failure);
  unplaced.cpus = d.unplaced;
  // With no CPU placed, one more cluster would be every CPU: nothing would say so.
  if (d.unplaced.size() == cpus.size()) return blocked(unplaced);
  if (d.clusters.size() > VCODEC_MAX_CLUSTERS) {
    Blocker b = blockedBy(Blocker::Kind::kTooManyClusters, failure);
    b.clusters = d.clusters.size();
    return blocked(b);
  }
  for (int32_t cpu : cpus) {
    if (cpu >= VCODEC_MAX_CPUS) fix.uncounted.push_back(cpu);
  }
  const std::string from = topologyFrom(cpus);
  if (!d.unplaced.empty()) fix.assumption = unplacedAssumption(d.unplaced);
  std::string masks;
  for (size_t i = 0; i < d.clusters.size(); ++i) {
    char line[64];
    snprintf(line, sizeof line, "cluster%zu: %x\n", i, maskOf(d.clusters[i]));
    masks += line;
  }
  const std::string dir = kCpuRoot + "cputopo/";
  const std::pair<std::string, std::string> files[] = {
      {dir + "is_big_little", d.clusters.size() > 1 ? "1\n" : "0\n"},
      {dir + "nr_clusters", std::to_string(d.clusters.size()) + "\n"},
      {dir + "cpus_per_cluster", masks}};
  for (const auto& [path, content] : files) {
    if (deviceHas(root, path)) continue;
    fix.add.push_back(fix.assumption.empty() ? kernelFile(path, content, from)
                                             : assumedFile(path, content, from, fix.assumption));
  }
  if (fix.assumption.empty()) return fixed(fix);
  return assumed(fix, unplaced);
}
