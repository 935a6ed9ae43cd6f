// SPDX-License-Identifier: Apache-2.0
// One step at a time: the library runs on the overlay, and its failure says which input is
// missing; the kernel's own files, read from the device, give it, or nothing can.
#include "plan/plan.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "capture/capture_archive.h"
#include "capture/capture_list.h"
#include "data/parts.h"
#include "facts/kernel.h"
#include "facts/paths.h"
#include "files/folder.h"
#include "files/tree.h"
#include "plan/plan_capacity.h"
#include "print/words.h"
#include "selinux/labels.h"
#include "selinux/selinux.h"

namespace {

// Steps and blockers together: a few for each of the 4 clusters at each stage, with room to spare.
constexpr int kMostSteps = 32;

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

std::string cpusText(const std::vector<int32_t>& cpus) {
  return (cpus.size() == 1 ? "CPU " : "CPUs ") + cpuList(maskOf(cpus));
}

bool isOnline(const Report& report, int32_t cpu) {
  const std::optional<std::string>& online = report.kernel.online;
  return !online || contains(parseCpuList(*online), cpu);
}

Blocker blockedBy(Blocker::Kind kind, const Failure& failure) {
  Blocker b;
  b.kind = kind;
  b.failure = failure;
  b.cluster = failure.cluster;
  return b;
}

AddedFile kernelFile(const std::string& path, const std::string& content, const std::string& from) {
  return {path, content, from};
}

AddedFile assumedFile(const std::string& path, const std::string& content, const std::string& from,
                      const std::string& assumption) {
  return {path, content, from, "assumption", assumption};
}

// What one failure leads to: files that remove it, the blocker it is without them, or both
// (files that remove it only by an assumption, or by standing in for a file the device has).
struct Next {
  std::optional<Fix> fix;
  std::optional<Blocker> blocker;
};

Next fixed(Fix fix) { return {std::move(fix), std::nullopt}; }
Next blocked(Blocker blocker) { return {std::nullopt, std::move(blocker)}; }
Next assumed(Fix fix, Blocker blocker) {
  blocker.assumption = fix.assumption;
  blocker.would_add = fix.add;
  return {std::move(fix), std::move(blocker)};
}

// Only an assumption, or a file that stands in for the device's own, needs --assume.
bool needsAssume(const Fix& fix) {
  if (!fix.assumption.empty()) return true;
  return std::any_of(fix.add.begin(), fix.add.end(),
                     [](const AddedFile& f) { return f.replaces || f.basis == "assumption"; });
}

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
  const std::string from =
      "the topology (cluster_cpus_list or core_siblings_list) and cpufreq "
      "(related_cpus) lists of CPUs " +
      listText(cpus) + ", over possible";
  if (!d.unplaced.empty()) {
    fix.assumption = cpusText(d.unplaced) +
                     (d.unplaced.size() == 1
                          ? ", which no topology or cpufreq file of its own places (offline, its "
                            "files gone), forms one more cluster"
                          : ", which no topology or cpufreq file of their own places (offline, "
                            "their files gone), form one more cluster");
  }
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

// The CPUs of the policy that holds cpu, where a related_cpus list names it: its own, or
// another CPU's.
std::optional<std::vector<int32_t>> policyOf(const std::string& root, int32_t cpu,
                                             const Report& report) {
  std::vector<int32_t> candidates = {cpu};
  for (const KernelCpu& k : report.kernel.cpus) candidates.push_back(k.cpu);
  for (int32_t c : candidates) {
    const std::optional<std::string> related = deviceFile(root, cpuDir(c) + "cpufreq/related_cpus");
    if (!related) continue;
    std::vector<int32_t> cpus = parseCpuList(*related);
    if (contains(cpus, cpu)) return cpus;
  }
  return std::nullopt;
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

// Where the failing cluster stands: its first CPU, its policy if a related_cpus list names
// that CPU, and its CPUs.
struct ClusterAt {
  int32_t cpu = 0;
  bool online = true;
  std::optional<std::vector<int32_t>> policy;
  std::vector<int32_t> cpus;
};

// The CPUs, online ones first: an offline CPU's files may be another policy's, or gone.
std::vector<int32_t> onlineFirst(const Report& report, std::vector<int32_t> cpus) {
  std::stable_partition(cpus.begin(), cpus.end(),
                        [&](int32_t cpu) { return isOnline(report, cpu); });
  return cpus;
}

// A frequency list from another CPU: its scaling_available_frequencies, else the first column
// of its cpufreq stats.
std::optional<AddedFile> frequenciesOf(const std::string& root, const std::string& path,
                                       const ClusterAt& at, const std::vector<int32_t>& mates,
                                       const std::string& of) {
  for (int32_t mate : mates) {
    const std::string list = cpuDir(mate) + "cpufreq/scaling_available_frequencies";
    const std::optional<std::string> text = mate != at.cpu ? deviceFile(root, list) : std::nullopt;
    if (text)
      return kernelFile(path, *text,
                        "CPU " + std::to_string(mate) + "'s " + shortPath(list) + ", " + of);
  }
  for (int32_t mate : mates) {
    const std::string stats = cpuDir(mate) + "cpufreq/stats/time_in_state";
    const std::optional<std::string> text = deviceFile(root, stats);
    const std::optional<std::string> values = text ? statsFrequencies(*text) : std::nullopt;
    if (values) {
      return kernelFile(path, *values,
                        "the first column of " + shortPath(stats) + ", in its order, " + of);
    }
  }
  return std::nullopt;
}

// Whether the device's own frequency lists run from the lowest: the first with two values.
bool devicesListsRise(const std::string& root, const Report& report) {
  for (const KernelCpu& k : report.kernel.cpus) {
    const std::optional<std::string> text =
        deviceFile(root, cpuDir(k.cpu) + "cpufreq/scaling_available_frequencies");
    long long a = 0;
    long long b = 0;
    if (text && sscanf(text->c_str(), "%lld %lld", &a, &b) == 2 && a != b) return a < b;
  }
  return false;
}

// The kernel's cpuinfo_max_freq and cpuinfo_min_freq of a CPU that has both, in the order of
// the device's own lists.
std::optional<AddedFile> boundsOf(const std::string& root, const std::string& path,
                                  const ClusterAt& at, const Report& report) {
  std::vector<int32_t> mates = at.policy.value_or(std::vector<int32_t>{});
  mates.insert(mates.end(), at.cpus.begin(), at.cpus.end());
  for (int32_t mate : mates) {
    const std::optional<std::string> high =
        deviceFile(root, cpuDir(mate) + "cpufreq/cpuinfo_max_freq");
    const std::optional<std::string> low =
        deviceFile(root, cpuDir(mate) + "cpufreq/cpuinfo_min_freq");
    long long max = 0;
    long long min = 0;
    if (!high || !low || sscanf(high->c_str(), "%lld", &max) != 1 ||
        sscanf(low->c_str(), "%lld", &min) != 1) {
      continue;
    }
    const bool rise = devicesListsRise(root, report);
    const std::string content =
        std::to_string(rise ? min : max) + " " + std::to_string(rise ? max : min) + "\n";
    return assumedFile(
        path, content,
        "CPU " + std::to_string(mate) + "'s cpufreq/cpuinfo_min_freq and cpuinfo_max_freq",
        "CPU " + std::to_string(at.cpu) + "'s cluster has two operating points, the kernel's " +
            "cpuinfo_max_freq and cpuinfo_min_freq of CPU " + std::to_string(mate) + ", " +
            (rise ? "lowest first as the device's own lists" : "highest first") +
            ": the kernel publishes no frequency list for it");
  }
  return std::nullopt;
}

// A missing frequency list: another CPU's of the same policy, or its cpufreq stats; by an
// assumption, another CPU's of the same cluster, the kernel's bounds, or no operating point.
Next frequencies(const Failure& failure, const std::string& root, const Report& report,
                 const ClusterAt& at) {
  const std::string& path = *failure.path;
  Fix fix;
  fix.kind = Fix::Kind::kFrequencies;
  fix.cpu = at.cpu;
  if (at.policy) {
    const std::optional<AddedFile> file =
        frequenciesOf(root, path, at, onlineFirst(report, *at.policy),
                      "of the same cpufreq policy (CPUs " + listText(*at.policy) + ")");
    if (file) {
      fix.add.push_back(*file);
      return fixed(fix);
    }
  }
  std::optional<AddedFile> file =
      frequenciesOf(root, path, at, onlineFirst(report, at.cpus),
                    "of the same cluster (CPUs " + listText(at.cpus) + ")");
  if (file) {
    file->basis = "assumption";
    file->assumption = "CPU " + std::to_string(at.cpu) + " runs at the frequencies of " +
                       file->from.substr(0, file->from.find(',')) +
                       ", a CPU of its cluster, though no cpufreq policy names them together";
  }
  if (!file) file = boundsOf(root, path, at, report);
  if (!file) {
    file = assumedFile(path, "", "nothing: no CPU of the cluster gives a frequency",
                       "CPU " + std::to_string(at.cpu) +
                           "'s cluster has no operating point: the kernel gives no frequency "
                           "for any of its CPUs");
  }
  fix.assumption = file->assumption;
  fix.add.push_back(*file);
  // The assumed list must also pass the check of the CPU's own affected_cpus, which assumes
  // only what it names.
  const std::string affected = cpuDir(at.cpu) + "cpufreq/affected_cpus";
  if (!deviceHas(root, affected)) {
    fix.add.push_back(
        at.policy ? kernelFile(affected, listText(*at.policy) + "\n",
                               "the CPUs of its cpufreq policy (related_cpus)")
                  : assumedFile(affected, listText(at.cpus) + "\n", "the CPUs of its cluster",
                                "CPU " + std::to_string(at.cpu) +
                                    "'s affected_cpus names its cluster's CPUs (" +
                                    listText(at.cpus) + "), as no cpufreq policy names them"));
  }
  Blocker b =
      blockedBy(at.online ? Blocker::Kind::kNoKernelSource : Blocker::Kind::kCpuOffline, failure);
  b.cpu = at.cpu;
  b.online = report.kernel.online;
  b.missing = "a frequency list for CPU " + std::to_string(at.cpu) +
              ": no CPU of its policy has scaling_available_frequencies or "
              "cpufreq/stats/time_in_state";
  return assumed(fix, b);
}

// A missing affected_cpus: another CPU's of the same policy that names this one, or the
// policy; by an assumption, the cluster. replacing: the device's own list leaves the CPU out.
Next affectedCpus(const Failure& failure, const std::string& root, const Report& report,
                  const ClusterAt& at, bool replacing) {
  Fix fix;
  fix.kind = Fix::Kind::kAffected;
  fix.cpu = at.cpu;
  if (!replacing && at.policy) {
    for (int32_t mate : *at.policy) {
      const std::string path = cpuDir(mate) + "cpufreq/affected_cpus";
      const std::optional<std::string> text =
          mate != at.cpu ? deviceFile(root, path) : std::nullopt;
      if (!text || !contains(parseCpuList(*text), at.cpu)) continue;
      fix.add.push_back(kernelFile(*failure.path, *text,
                                   "CPU " + std::to_string(mate) + "'s " + shortPath(path) +
                                       ", of the same cpufreq policy"));
      return fixed(fix);
    }
  }
  if (at.policy) {
    fix.add.push_back(kernelFile(*failure.path, listText(*at.policy) + "\n",
                                 "the CPUs of its cpufreq policy (related_cpus)"));
  } else {
    fix.assumption = "CPU " + std::to_string(at.cpu) +
                     " shares a cpufreq policy with the CPUs of its cluster, though no "
                     "related_cpus list names it";
    fix.add.push_back(assumedFile(*failure.path, listText(at.cpus) + "\n",
                                  "the CPUs of its cluster", fix.assumption));
  }
  if (replacing) {
    fix.add.back().replaces = true;
    if (fix.assumption.empty()) {
      fix.assumption = "the kit's affected_cpus stands in for the device's own, which leaves CPU " +
                       std::to_string(at.cpu) + " out" + (at.online ? "" : " while it is offline");
    }
  }
  if (!needsAssume(fix)) return fixed(fix);
  Blocker b = blockedBy(at.online ? Blocker::Kind::kFailure : Blocker::Kind::kCpuOffline, failure);
  b.cpu = at.cpu;
  b.online = report.kernel.online;
  return assumed(fix, b);
}

Next operatingPoints(const Failure& failure, const std::string& root, const Report& report) {
  const int32_t cpu = failure.cpu;
  if (cpu < 0 || cpu >= VCODEC_MAX_CPUS || !failure.path) {
    return blocked(blockedBy(Blocker::Kind::kFailure, failure));
  }
  ClusterAt at;
  at.cpu = cpu;
  at.online = isOnline(report, cpu);
  at.policy = policyOf(root, cpu, report);
  at.cpus = cpusOf(failure.mask);
  if (at.cpus.empty()) at.cpus = {cpu};
  if (failure.cause == Cause::kFileMissing && failure.entry.table == Table::kScalingFrequencies) {
    return frequencies(failure, root, report, at);
  }
  if (failure.cause == Cause::kFileMissing && failure.entry.table == Table::kAffectedCpus) {
    return affectedCpus(failure, root, report, at, false);
  }
  if (failure.cause == Cause::kFirstCpuNotAffected) {
    return affectedCpus(failure, root, report, at, true);
  }
  return blocked(blockedBy(Blocker::Kind::kFailure, failure));
}
// The part of a CPU of the cluster that has a /proc/cpuinfo block of its own with a part line.
struct OwnPart {
  int32_t cpu = -1;
  OwnBlock block;
};

std::optional<OwnPart> ownPart(const std::string& root, const std::vector<int32_t>& cpus) {
  for (int32_t cpu : cpus) {
    const OwnBlock block = ownBlock(root, cpu);
    if (!block.shared && block.part) return OwnPart{cpu, block};
  }
  return std::nullopt;
}

// What blocks a cluster with no model, as far as its /proc/cpuinfo blocks tell.
Blocker noModel(const Failure& failure, const std::string& root, const Report& report,
                const std::vector<int32_t>& cpus, const std::optional<OwnPart>& own) {
  const int32_t first = cpus.front();
  Blocker b = blockedBy(Blocker::Kind::kNoKernelSource, failure);
  b.cpu = first;
  b.cpus = cpus;
  b.online = report.kernel.online;
  const auto facts = std::find_if(report.cpus.begin(), report.cpus.end(),
                                  [&](const CpuFacts& c) { return c.cpu == first; });
  if (first >= VCODEC_MAX_CPUS) {
    b.missing = "a device-tree entry for CPU " + std::to_string(first);
  } else if (own) {
    b.kind = Blocker::Kind::kPartNotNameable;
    b.part = own->block.part;
    b.implementer = own->block.implementer;
    // The CPUs whose own block says no other part.
    b.cpus.clear();
    for (int32_t cpu : cpus) {
      const std::optional<uint32_t> part = ownBlock(root, cpu).part;
      if (!part || *part == *own->block.part) b.cpus.push_back(cpu);
    }
  } else if (!isOnline(report, first)) {
    b.kind = Blocker::Kind::kCpuOffline;
  } else if (ownBlock(root, first).shared) {
    b.missing = "a part of CPU " + std::to_string(first) +
                "'s own: the kernel prints one shared block for every CPU";
  } else if (facts != report.cpus.end() && facts->cpuinfo == CpuinfoFact::kPart) {
    b.missing = "a part in CPU " + std::to_string(first) +
                "'s own block: the library took it from a later CPU's block";
  } else {
    b.missing = "a CPU part for CPU " + std::to_string(first) + " in /proc/cpuinfo";
  }
  return b;
}

// Where the model number for a cluster with no model comes from, and fix filled with it: the
// number of its cores' own Cortex-A name; by an assumption, the design a semi-custom core is
// built on, the cores --layout states, or a stand-in that the evidence places.
std::string nameModel(Fix& fix, const ClusterModel& model, const CapacityPlan& plan,
                      const std::vector<int32_t>& cpus) {
  const ClusterCore& core = model.core;
  fix.model = model.model;
  fix.core = core.core != nullptr ? core.core->core : "";
  const std::string part = core.part ? hex(*core.part, 3) : std::string("?");
  const std::string ownWords =
      core.from_layout
          ? "the cores --layout states for CPU " + std::to_string(core.cpu)
          : "the part in CPU " + std::to_string(core.cpu) + "'s own /proc/cpuinfo block";
  switch (model.kind) {
    case ClusterModel::Kind::kOwn:
      if (core.from_layout) {
        fix.assumption = cpusText(cpus) + " are " + fix.core + ", cores as --layout states them";
      }
      return std::string(core.core->vendor) + "'s published core name for implementer " +
             hex(core.implementer.value_or(0), 2) + ", part " + part + " (" + fix.core + "), " +
             ownWords;
    case ClusterModel::Kind::kBase:
      fix.assumption = cpusText(cpus) + " (part " + part + ", " + fix.core +
                       ") count as the Cortex-A" + std::to_string(model.model) +
                       " they are built on" +
                       (core.from_layout ? ", cores as --layout states them" : "");
      return "the Cortex-A design that " + fix.core + " is built on, " + ownWords;
    default:
      if (model.evidence.from != RankFrom::kNone) fix.rank_from = rankFromCode(model.evidence.from);
      fix.assumption = cpusText(cpus) + ": " + standInWords(model, plan);
      return "the order of " + evidenceWords(model, plan);
  }
}

// The blocker of a cluster that no model can place: rank-inverted or rank-unknown.
Blocker rankBlocker(const Failure& failure, const Report& report, const ClusterModel& model) {
  Blocker b = blockedBy(model.kind == ClusterModel::Kind::kInverted ? Blocker::Kind::kRankInverted
                                                                    : Blocker::Kind::kRankUnknown,
                        failure);
  b.cluster = model.cluster;
  b.against = model.against;
  b.evidence = model.evidence;
  b.cpus = cpusOf(model.mask);
  b.cpu = b.cpus.empty() ? -1 : b.cpus.front();
  b.online = report.kernel.online;
  return b;
}

// A cluster with no model: a device-tree compatible string on its first CPU, below 16 as the
// per-CPU tables end there, that names a model the evidence agrees with.
Next capacity(const Failure& failure, const std::string& root, const Report& report,
              const Layout& layout) {
  const std::vector<int32_t> cpus = cpusOf(failure.mask);
  if (cpus.empty()) return blocked(blockedBy(Blocker::Kind::kFailure, failure));
  const int32_t first = cpus.front();
  const std::optional<OwnPart> own = ownPart(root, cpus);
  Blocker b = noModel(failure, root, report, cpus, own);
  if (first >= VCODEC_MAX_CPUS) return blocked(b);
  const CapacityPlan plan = planCapacity(report, root, layout);
  const int32_t cluster = failure.cluster.value_or(0);
  if (cluster < 0 || cluster >= static_cast<int32_t>(plan.clusters.size())) return blocked(b);
  const ClusterModel& model = plan.clusters[static_cast<size_t>(cluster)];
  if (model.kind == ClusterModel::Kind::kInverted || model.kind == ClusterModel::Kind::kUnknown) {
    return blocked(rankBlocker(failure, report, model));
  }
  if (model.kind == ClusterModel::Kind::kFixed) return blocked(b);
  // Its cores' own number would go against the evidence: without the stand-in, that is what
  // blocks it.
  const CoreFacts* core = model.core.core;
  if (model.kind == ClusterModel::Kind::kStandIn && core != nullptr &&
      (core->cortex > 0 || core->base > 0)) {
    b = rankBlocker(failure, report, model);
    b.kind = Blocker::Kind::kRankInverted;
    b.own = core->cortex > 0 ? core->cortex : core->base;
  }
  Fix fix;
  fix.kind = Fix::Kind::kCompatible;
  fix.cpu = first;
  const std::string from = nameModel(fix, model, plan, cpus);
  const std::string path = cpuDir(first) + "of_node/compatible";
  // A device-tree compatible list: NUL-terminated strings.
  AddedFile file =
      kernelFile(path, "arm,cortex-a" + std::to_string(fix.model) + std::string(1, '\0'), from);
  file.rank_from = fix.rank_from;
  if (!fix.assumption.empty()) {
    file.basis = "assumption";
    file.assumption = fix.assumption;
  }
  if (const std::optional<std::string> theirs = deviceFile(root, path)) {
    // The device's own string names no Cortex-A number; only an assumption stands in for it.
    const std::string said = theirs->substr(0, theirs->find('\0'));
    const std::string instead = "the kit's " + shortPath(path) +
                                " stands in for the device's own, which says \"" + said +
                                "\" and names no Cortex-A number";
    fix.assumption = fix.assumption.empty() ? instead : fix.assumption + "; " + instead;
    file.replaces = true;
    file.basis = "assumption";
    file.assumption = fix.assumption;
    if (b.kind != Blocker::Kind::kPartNotNameable) {
      b.kind = Blocker::Kind::kNoKernelSource;
      b.missing = "a device-tree string the library can read: " + shortPath(path) +
                  " exists, names no Cortex-A number, and is the device's own";
    }
  }
  fix.add.push_back(file);
  if (!needsAssume(fix)) return fixed(fix);
  return assumed(fix, b);
}

// A file the domain's policy refuses: no file added where the kernel puts it changes that, but
// the kit may hold the captured content in its own folder, by an assumption. Not when adb could
// not read the file either (there is no content), or the policy refuses the kit's folder too.
// The entries of the refused file's table whose captured label is its own come too: the policy
// refuses them alike, and a refused dump of any cluster sends every cluster to cpufreq.
Next capturedCopy(Blocker b, const std::string& root, const Report& report, const FileFact& file,
                  const std::optional<KitFolder>& folder) {
  if (!deviceFile(root, file.path) || !folder || folder->allowed == false || !report.selinux) {
    return blocked(std::move(b));
  }
  std::vector<std::string> paths = {file.path};
  for (const PathEntry& e : libraryEntries()) {
    if (e.path == nullptr || e.entry.table != file.entry.table || e.path == file.path) continue;
    const auto label = report.selinux->labels.find(e.path);
    if (label != report.selinux->labels.end() && label->second == file.label &&
        std::find(paths.begin(), paths.end(), e.path) == paths.end()) {
      paths.push_back(e.path);
    }
  }
  Fix fix;
  fix.kind = Fix::Kind::kCapturedCopy;
  fix.cpu = b.failure.cpu;
  // adb could not read them either: there is nothing to copy.
  std::erase_if(paths, [&](const std::string& path) { return !deviceFile(root, path); });
  std::string which;
  for (size_t i = 0; i < paths.size(); ++i) {
    which += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + paths[i];
  }
  fix.assumption = "the content of " + which + " on the phone is the capture's, and " + b.domain +
                   " may read the kit's copy in " + folder->dir +
                   (folder->allowed ? " (" + *folder->label + ")"
                                    : ", which cannot be told: " + folder->reason.value_or(""));
  for (const std::string& path : paths) {
    AddedFile copy = assumedFile(path, *deviceFile(root, path),
                                 "the capture's " + path + ", which " + b.domain +
                                     " may not open and read where the kernel puts it",
                                 fix.assumption);
    copy.replaces = true;
    copy.label = folder->label.value_or("");
    fix.add.push_back(copy);
  }
  return assumed(std::move(fix), std::move(b));
}

// The file the domain's policy refuses that decides the failure: the failing file itself, else
// one the failing stage could not open (a refused dump sends every cluster to cpufreq); with
// whether it is the failing file.
std::pair<const FileFact*, bool> refusedFile(const Report& report, const Failure& failure) {
  const FileFact* refused = nullptr;
  for (const FileFact& f : report.files) {
    if (!report.domain || f.allowed != false || f.opened) continue;
    if (failure.cause == Cause::kFileDenied && failure.path == f.path) return {&f, true};
    if (refused == nullptr && f.stage == failure.stage && f.error == EACCES) refused = &f;
  }
  return {refused, false};
}

Next stageStep(const Failure& failure, const std::string& root, const Report& report,
               const Layout& layout) {
  switch (failure.stage) {
    case Stage::kTopology: return topology(failure, root);
    case Stage::kOperatingPoints: return operatingPoints(failure, root, report);
    case Stage::kCapacity: return capacity(failure, root, report, layout);
  }
  return blocked(blockedBy(Blocker::Kind::kFailure, failure));
}

Next nextStep(const Report& report, const std::string& root, const PlanOptions& options) {
  const std::optional<KitFolder>& folder = options.kit_folder;
  const Failure& failure = *report.failure;
  const auto [refused, failing] = refusedFile(report, failure);
  // Past a refused file that did not fail itself, the kernel's other files may still give
  // what the stage lacks: that fact goes before any copy, and before any other assumption.
  if (!failing) {
    Next next = stageStep(failure, root, report, options.layout);
    if (refused == nullptr || (next.fix && !needsAssume(*next.fix))) return next;
  }
  Blocker b = blockedBy(Blocker::Kind::kDomainDenied, failure);
  b.domain = *report.domain;
  b.refused = refused->path;
  b.allow = refused->label_advice.empty() ? refused->allow : refused->label_advice;
  return capturedCopy(b, root, report, *refused, folder);
}

bool sameFailure(const Failure& a, const Failure& b) {
  return a.stage == b.stage && a.cause == b.cause && a.cluster == b.cluster && a.entry == b.entry;
}

// A file the overlay holds only while the plan looks further, and what it held before.
struct Probe {
  std::string path;
  std::optional<std::string> before;
  std::vector<std::string> made;  // the folders its writing made, the deepest first
};

// Writes a fix that is not taken into the overlay for a while.
void standIn(const std::string& overlay, const Fix& fix, std::vector<Probe>& probes) {
  for (const AddedFile& f : fix.add) {
    const bool first = std::none_of(probes.begin(), probes.end(),
                                    [&](const Probe& p) { return p.path == f.path; });
    if (first) {
      Probe p{f.path, deviceFile(overlay, f.path), {}};
      for (std::string dir = f.path.substr(0, f.path.rfind('/'));
           !dir.empty() && inspectPath(overlay, dir).kind == TreeKind::kMissing;
           dir = dir.substr(0, dir.rfind('/'))) {
        p.made.push_back(dir);
      }
      probes.push_back(std::move(p));
    }
    writeWhole(overlay + f.path, f.content);
  }
}

// Puts back what the probes' files replaced, the last first.
void restore(const std::string& overlay, const std::vector<Probe>& probes) {
  for (auto p = probes.rbegin(); p != probes.rend(); ++p) {
    if (p->before) {
      writeWhole(overlay + p->path, *p->before);
      continue;
    }
    remove((overlay + p->path).c_str());
    // A folder that another file still needs is not empty, and stays.
    for (const std::string& dir : p->made) rmdir((overlay + dir).c_str());
  }
}

// An added file into the overlay, with the label it carries where it is not the genfs rules'.
bool writeAdded(const std::string& overlay, const AddedFile& f) {
  return writeWhole(overlay + f.path, f.content) &&
         (!f.label || setOverlayLabel(overlay, f.path, *f.label));
}

// A step's files written into the overlay: "" or the device path that could not be, and why.
std::string writeStep(const std::string& overlay, const Fix& fix) {
  for (const AddedFile& f : fix.add) {
    if (!writeAdded(overlay, f)) return f.path + ": " + strerror(errno);
  }
  return "";
}

bool isMet(const std::vector<Failure>& met, const Failure& f) {
  return std::any_of(met.begin(), met.end(), [&](const Failure& m) { return sameFailure(m, f); });
}

// Whether now's failure has more to tell. Past an operating-point blocker met before that no
// probe removes, the capacity stage is run on the record it left, and now becomes that.
bool lookFurther(Report& now, const std::vector<Failure>& met, const LaterStagesAt& later,
                 const std::string& overlay) {
  if (isMet(met, *now.failure) && now.failure->stage == Stage::kOperatingPoints && later) {
    now = later(overlay, now);
    if (now.result == 0 || !now.failure) return false;
  }
  return !isMet(met, *now.failure);
}

}  // namespace

std::string copyDeviceFiles(const std::string& root, const std::string& overlay) {
  std::vector<std::string> paths = allPaths();
  // The SELinux facts and the policy travel, so the overlay can be asked as a domain.
  for (const std::string& path : selinuxFactPaths()) paths.push_back(path);
  for (const std::string& path : paths) {
    const TreeRead read = readTreeFile(root, path, capOf(path));
    // A folder is what the library met: a file that opens and reads nothing.
    const bool written = read.ok          ? writeWhole(overlay + path, read.bytes)
                         : read.directory ? makeDirs(overlay + path)
                                          : true;
    if (!written) return path + ": " + strerror(errno);
  }
  // The overlay is the plan's work, not the phone's: its CAPTURE says so.
  if (std::optional<CaptureList> list = readCaptureList(root)) {
    list->source = "plan overlay of " + list->source;
    if (!writeWhole(overlay + "/CAPTURE", formatCaptureList(*list))) {
      return std::string("/CAPTURE: ") + strerror(errno);
    }
  }
  return "";
}

Plan makePlan(const std::string& root, const std::string& overlay, const ExplainAt& explain,
              const PlanOptions& options) {
  Plan plan;
  plan.kit_folder = options.kit_folder;
  plan.device = explain(root);
  plan.write_error = copyDeviceFiles(root, overlay);
  if (!plan.write_error.empty()) return plan;
  std::vector<Probe> probes;
  std::vector<Failure> met;  // the failures of the blockers recorded
  auto block = [&](Blocker b, const Report& at) {
    b.at = at;
    met.push_back(b.failure);
    plan.blockers.push_back(std::move(b));
  };
  Report now = explain(overlay);
  for (int k = 0; k < kMostSteps && now.result != 0 && now.failure; ++k) {
    if (!lookFurther(now, met, options.later, overlay)) break;
    Next next = nextStep(now, root, options);
    const Failure failure = *now.failure;
    if (next.fix && (options.assume || !needsAssume(*next.fix))) {
      PlanStep step{now, failure, std::move(*next.fix)};
      plan.write_error = writeStep(overlay, step.fix);
      if (!plan.write_error.empty()) {
        restore(overlay, probes);
        return plan;
      }
      const bool added = !step.fix.add.empty();
      plan.steps.push_back(std::move(step));
      now = explain(overlay);
      // A step that changed nothing the library sees would repeat for ever.
      if (!added || (now.failure && sameFailure(*now.failure, failure))) {
        block(blockedBy(Blocker::Kind::kFailure, failure), now);
      }
      continue;
    }
    block(next.blocker ? std::move(*next.blocker) : blockedBy(Blocker::Kind::kFailure, failure),
          now);
    // Without the assumption, its files stand in only while the plan looks further.
    if (next.fix) {
      standIn(overlay, *next.fix, probes);
      now = explain(overlay);
    }
  }
  restore(overlay, probes);
  plan.final = explain(overlay);
  if (plan.final.result != 0 && plan.blockers.empty() && plan.final.failure) {
    block(blockedBy(Blocker::Kind::kFailure, *plan.final.failure), plan.final);
  }
  // A working query whose ranks go against the evidence inverts the codec's order: the
  // library's own models decide those, and no kit file changes them.
  for (const Inversion& inversion : rankInversions(plan.final, root, options.layout)) {
    Blocker b;
    b.kind = Blocker::Kind::kRankInverted;
    b.failure.stage = Stage::kCapacity;
    b.failure.cause = Cause::kNoCoreModel;
    b.failure.cluster = inversion.a;
    b.cluster = inversion.a;
    b.against = inversion.b;
    b.evidence = inversion.evidence;
    b.cpus = cpusOf(plan.final.record.cpumask[inversion.a]);
    b.at = plan.final;
    plan.blockers.push_back(std::move(b));
  }
  // Whatever the files say, a library that cannot load comes first.
  if (plan.device.arm64.ok == false) {
    Blocker b;
    b.kind = Blocker::Kind::kNotArm64;
    b.at = plan.device;
    plan.blockers.insert(plan.blockers.begin(), std::move(b));
  }
  return plan;
}
