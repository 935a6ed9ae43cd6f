// SPDX-License-Identifier: Apache-2.0
// One step at a time: the library runs on the overlay, and its failure says which input is
// missing; the kernel's own files, read from the device, give it, or nothing can.
#include "plan.h"

#include <stdio.h>

#include <algorithm>

#include "capture_archive.h"
#include "capture_list.h"
#include "folder.h"
#include "kernel.h"
#include "parts.h"
#include "paths.h"
#include "selinux.h"
#include "tree.h"
#include "words.h"

namespace {

constexpr int kMostSteps = 12;

std::string cpuDir(int32_t cpu) { return kCpuRoot + "cpu" + std::to_string(cpu) + "/"; }

bool contains(const std::vector<int32_t>& list, int32_t cpu) {
  return std::find(list.begin(), list.end(), cpu) != list.end();
}

std::optional<std::string> deviceFile(const std::string& root, const std::string& path) {
  const TreeRead read = readTreeFile(root, path);
  if (!read.ok) return std::nullopt;
  return read.bytes;
}

bool deviceHas(const std::string& root, const std::string& path) {
  const TreeKind kind = inspectPath(root, path).kind;
  return kind != TreeKind::kMissing;
}

std::string listText(const std::vector<int32_t>& cpus) {
  std::string out;
  for (int32_t cpu : cpus) out += (out.empty() ? "" : " ") + std::to_string(cpu);
  return out;
}

uint32_t maskOf(const std::vector<int32_t>& cpus) {
  uint32_t mask = 0;
  for (int32_t cpu : cpus) {
    if (cpu >= 0 && cpu < 32) mask |= 1u << cpu;
  }
  return mask;
}

Blocker blockedBy(Blocker::Kind kind, const Failure& failure) {
  Blocker b;
  b.kind = kind;
  b.failure = failure;
  return b;
}

using Next = std::pair<std::optional<Fix>, std::optional<Blocker>>;

Next fixed(Fix fix) { return {std::move(fix), std::nullopt}; }
Next blocked(Blocker blocker) { return {std::nullopt, std::move(blocker)}; }

// The cputopo nodes from the kernel's own topology and cpufreq lists.
Next topology(const Failure& failure, const std::string& root) {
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
    b.missing = "the kernel's possible list (" + kCpuRoot + "possible)";
    return blocked(b);
  }
  const std::vector<int32_t> cpus = parseCpuList(*possible);
  Fix fix;
  fix.kind = Fix::Kind::kTopology;
  fix.clusters = deriveClusters(cpus, readGroupings(root, cpus));
  const DerivedClusters& d = fix.clusters;
  if (d.clusters.size() == 1 && d.unplaced.size() == cpus.size()) {
    Blocker b = blockedBy(Blocker::Kind::kCpusUnplaced, failure);
    b.cpus = cpus;
    return blocked(b);
  }
  if (d.clusters.size() > VCODEC_MAX_CLUSTERS) {
    Blocker b = blockedBy(Blocker::Kind::kTooManyClusters, failure);
    b.clusters = d.clusters.size();
    return blocked(b);
  }
  for (int32_t cpu : cpus) {
    if (cpu >= VCODEC_MAX_CPUS) fix.uncounted.push_back(cpu);
  }
  const std::string from =
      "the topology (cluster_cpus_list or core_siblings_list) and cpufreq "
      "(related_cpus) lists of CPUs " +
      listText(cpus) + ", over possible";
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
    if (!deviceHas(root, path)) fix.add.push_back({path, content, from});
  }
  return fixed(fix);
}

// The CPUs of the policy that holds cpu: its own related_cpus, or another CPU's that lists it.
std::vector<int32_t> policyOf(const std::string& root, int32_t cpu, const Report& report) {
  std::vector<int32_t> candidates = {cpu};
  for (const KernelCpu& k : report.kernel.cpus) candidates.push_back(k.cpu);
  for (int32_t c : candidates) {
    const std::optional<std::string> related = deviceFile(root, cpuDir(c) + "cpufreq/related_cpus");
    if (!related) continue;
    std::vector<int32_t> cpus = parseCpuList(*related);
    if (contains(cpus, cpu)) return cpus;
  }
  return {cpu};
}

// The first column of cpufreq's time_in_state, in its order.
std::optional<std::string> statsFrequencies(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    unsigned long long frequency = 0;
    if (sscanf(text.substr(start, end - start).c_str(), "%llu", &frequency) == 1) {
      out += (out.empty() ? "" : " ") + std::to_string(frequency);
    }
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  return out + "\n";
}

// A missing frequency list: another CPU's of the same policy, or its cpufreq stats.
Next frequencies(const Failure& failure, const std::string& root,
                 const std::vector<int32_t>& policy) {
  const int32_t cpu = failure.cpu;
  Fix fix;
  fix.kind = Fix::Kind::kFrequencies;
  fix.cpu = cpu;
  for (int32_t mate : policy) {
    const std::string path = cpuDir(mate) + "cpufreq/scaling_available_frequencies";
    const std::optional<std::string> text = mate != cpu ? deviceFile(root, path) : std::nullopt;
    if (!text) continue;
    fix.add.push_back({*failure.path, *text,
                       "CPU " + std::to_string(mate) + "'s " + shortPath(path) +
                           ", of the same cpufreq policy (CPUs " + listText(policy) + ")"});
    return fixed(fix);
  }
  for (int32_t mate : policy) {
    const std::string path = cpuDir(mate) + "cpufreq/stats/time_in_state";
    const std::optional<std::string> text = deviceFile(root, path);
    const std::optional<std::string> values = text ? statsFrequencies(*text) : std::nullopt;
    if (!values) continue;
    fix.add.push_back(
        {*failure.path, *values, "the first column of " + shortPath(path) + ", in its order"});
    return fixed(fix);
  }
  Blocker b = blockedBy(Blocker::Kind::kNoKernelSource, failure);
  b.missing = "a frequency list for CPU " + std::to_string(cpu) +
              ": no CPU of its policy has scaling_available_frequencies or "
              "cpufreq/stats/time_in_state";
  return blocked(b);
}

// A missing affected_cpus: another CPU's of the same policy that names this one, or the policy.
Next affectedCpus(const Failure& failure, const std::string& root,
                  const std::vector<int32_t>& policy) {
  const int32_t cpu = failure.cpu;
  Fix fix;
  fix.kind = Fix::Kind::kAffected;
  fix.cpu = cpu;
  for (int32_t mate : policy) {
    const std::string path = cpuDir(mate) + "cpufreq/affected_cpus";
    const std::optional<std::string> text = mate != cpu ? deviceFile(root, path) : std::nullopt;
    if (!text || !contains(parseCpuList(*text), cpu)) continue;
    fix.add.push_back(
        {*failure.path, *text,
         "CPU " + std::to_string(mate) + "'s " + shortPath(path) + ", of the same cpufreq policy"});
    return fixed(fix);
  }
  if (policy.size() > 1 || deviceHas(root, cpuDir(cpu) + "cpufreq/related_cpus")) {
    fix.add.push_back(
        {*failure.path, listText(policy) + "\n", "the CPUs of its cpufreq policy (related_cpus)"});
    return fixed(fix);
  }
  Blocker b = blockedBy(Blocker::Kind::kNoKernelSource, failure);
  b.missing = "the cpufreq policy of CPU " + std::to_string(cpu);
  return blocked(b);
}

Next operatingPoints(const Failure& failure, const std::string& root, const Report& report) {
  const int32_t cpu = failure.cpu;
  const std::optional<std::string>& online = report.kernel.online;
  if (cpu >= 0 && online && !contains(parseCpuList(*online), cpu)) {
    Blocker b = blockedBy(Blocker::Kind::kCpuOffline, failure);
    b.cpu = cpu;
    b.online = online;
    return blocked(b);
  }
  if (failure.cause == Cause::kFileMissing && failure.path) {
    const std::vector<int32_t> policy = policyOf(root, cpu, report);
    if (failure.entry.table == Table::kScalingFrequencies) {
      return frequencies(failure, root, policy);
    }
    if (failure.entry.table == Table::kAffectedCpus) return affectedCpus(failure, root, policy);
  }
  return blocked(blockedBy(Blocker::Kind::kFailure, failure));
}

// What the CPU's own /proc/cpuinfo block says: its part and implementer lines, if it has them.
struct OwnBlock {
  bool shared = false;  // every processor line first, then one block for all
  std::optional<uint32_t> implementer, part;
};

OwnBlock ownBlock(const std::string& root, int32_t cpu) {
  OwnBlock out;
  const std::optional<std::string> text = deviceFile(root, "/proc/cpuinfo");
  if (!text) return out;
  bool inBlock = false;
  bool partAfterAProcessor = false;
  int processorsSeen = 0;
  bool linesBetween = false;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string line = text->substr(start, end - start);
    start = end + 1;
    int number = 0;
    unsigned value = 0;
    if (sscanf(line.c_str(), "processor : %d", &number) == 1) {
      if (processorsSeen > 0 && linesBetween) partAfterAProcessor = true;
      ++processorsSeen;
      linesBetween = false;
      inBlock = number == cpu;
      continue;
    }
    if (!line.empty()) linesBetween = true;
    if (!inBlock) continue;
    if (sscanf(line.c_str(), "CPU implementer : %x", &value) == 1) out.implementer = value;
    if (sscanf(line.c_str(), "CPU part : %x", &value) == 1) out.part = value;
  }
  out.shared = processorsSeen > 1 && !partAfterAProcessor;
  return out;
}

Next capacity(const Failure& failure, const std::string& root, const Report& report) {
  const std::vector<int32_t> cpus = cpusOf(failure.mask);
  if (cpus.empty()) return blocked(blockedBy(Blocker::Kind::kFailure, failure));
  const int32_t cpu = cpus.front();
  const auto facts = std::find_if(report.cpus.begin(), report.cpus.end(),
                                  [&](const CpuFacts& c) { return c.cpu == cpu; });
  const std::optional<std::string>& online = report.kernel.online;
  const bool offline = online && !contains(parseCpuList(*online), cpu);
  if (facts == report.cpus.end() || facts->cpuinfo != CpuinfoFact::kPart) {
    if (offline) {
      Blocker b = blockedBy(Blocker::Kind::kCpuOffline, failure);
      b.cpu = cpu;
      b.online = online;
      return blocked(b);
    }
    Blocker b = blockedBy(Blocker::Kind::kNoKernelSource, failure);
    b.cpu = cpu;
    b.missing = "a CPU part for CPU " + std::to_string(cpu) + " in /proc/cpuinfo";
    return blocked(b);
  }
  const OwnBlock block = ownBlock(root, cpu);
  Blocker b = blockedBy(Blocker::Kind::kPartNotNameable, failure);
  b.cpu = cpu;
  b.cpus = cpus;
  b.part = facts->part;
  b.implementer = block.implementer;
  if (!block.part || *block.part != *facts->part) {
    b.kind = Blocker::Kind::kNoKernelSource;
    b.missing = block.shared ? "a part of CPU " + std::to_string(cpu) +
                                   "'s own: the kernel prints one shared block for every CPU"
                             : "a part in CPU " + std::to_string(cpu) +
                                   "'s own block: the library took it from a later CPU's block";
    return blocked(b);
  }
  const std::string core = coreName(0x41, *facts->part);
  const bool cortexA = block.implementer == 0x41u && core.rfind("Cortex-A", 0) == 0;
  if (!cortexA) return blocked(b);
  const std::string path = kCpuRoot + "cpu" + std::to_string(cpu) + "/of_node/compatible";
  if (cpu >= VCODEC_MAX_CPUS || deviceHas(root, path)) {
    b.kind = Blocker::Kind::kNoKernelSource;
    b.missing = cpu >= VCODEC_MAX_CPUS
                    ? "a device-tree entry for CPU " + std::to_string(cpu)
                    : "a device-tree string the library can read: " + shortPath(path) +
                          " exists, names no Cortex-A number, and is the device's own";
    return blocked(b);
  }
  std::string number = core.substr(std::string("Cortex-A").size());
  Fix fix;
  fix.kind = Fix::Kind::kCompatible;
  fix.cpu = cpu;
  fix.core = core;
  // A device-tree compatible list: NUL-terminated strings.
  fix.add.push_back({path, "arm,cortex-a" + number + std::string(1, '\0'),
                     "Arm's published core name for implementer 0x41, part " +
                         hex(*facts->part, 3) + " (" + core + "), the part in CPU " +
                         std::to_string(cpu) + "'s own /proc/cpuinfo block"});
  return fixed(fix);
}

Next nextStep(const Report& report, const std::string& root) {
  const Failure& failure = *report.failure;
  // No added file changes what the domain's policy refuses.
  for (const FileFact& f : report.files) {
    if (report.domain && failure.cause == Cause::kFileDenied && failure.path == f.path &&
        f.allowed == false) {
      Blocker b = blockedBy(Blocker::Kind::kDomainDenied, failure);
      b.domain = *report.domain;
      b.allow = f.label_advice.empty() ? f.allow : f.label_advice;
      return blocked(b);
    }
  }
  switch (failure.stage) {
    case Stage::kTopology: return topology(failure, root);
    case Stage::kOperatingPoints: return operatingPoints(failure, root, report);
    case Stage::kCapacity: return capacity(failure, root, report);
  }
  return blocked(blockedBy(Blocker::Kind::kFailure, failure));
}

}  // namespace

void copyDeviceFiles(const std::string& root, const std::string& overlay) {
  std::vector<std::string> paths = allPaths();
  // The SELinux facts and the policy travel, so the overlay can be asked as a domain.
  for (const std::string& path : selinuxFactPaths()) paths.push_back(path);
  for (const std::string& path : paths) {
    const TreeRead read = readTreeFile(root, path, capOf(path));
    if (read.ok) {
      writeWhole(overlay + path, read.bytes);
    } else if (read.directory) {
      // What the library met: a file that opens and reads nothing.
      makeDirs(overlay + path);
    }
  }
  // The overlay is the plan's work, not the phone's: its CAPTURE says so.
  if (std::optional<CaptureList> list = readCaptureList(root)) {
    list->source = "plan overlay of " + list->source;
    writeWhole(overlay + "/CAPTURE", formatCaptureList(*list));
  }
}

Plan makePlan(const std::string& root, const std::string& overlay, const ExplainAt& explain) {
  Plan plan;
  plan.device = explain(root);
  copyDeviceFiles(root, overlay);
  plan.final = explain(overlay);
  for (int k = 0; k < kMostSteps && plan.final.result != 0; ++k) {
    if (!plan.final.failure) break;
    auto [fix, blocker] = nextStep(plan.final, root);
    if (blocker) {
      plan.blocked = std::move(blocker);
      break;
    }
    PlanStep step{plan.final, *plan.final.failure, std::move(*fix)};
    for (const AddedFile& f : step.fix.add) writeWhole(overlay + f.path, f.content);
    const bool added = !step.fix.add.empty();
    plan.steps.push_back(std::move(step));
    plan.final = explain(overlay);
    const Failure& before = plan.steps.back().failure;
    const std::optional<Failure>& after = plan.final.failure;
    // A step that changed nothing the library sees would repeat for ever.
    if (!added || (after && after->stage == before.stage && after->cause == before.cause &&
                   after->cluster == before.cluster && after->entry == before.entry)) {
      plan.blocked = blockedBy(Blocker::Kind::kFailure, *plan.final.failure);
      break;
    }
  }
  return plan;
}
