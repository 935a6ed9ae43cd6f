// SPDX-License-Identifier: Apache-2.0
#include "print/words.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "data/parts.h"
#include "facts/kernel.h"
#include "facts/paths.h"
#include "selinux/domain.h"

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string errnoWords(int error) {
  switch (error) {
    case ENOENT: return "missing";
    case ENOTDIR: return "missing (a folder above it is not a folder)";
    case EACCES:
    case EPERM: return "permission denied, as under an SELinux policy";
    default: return strerror(error);
  }
}

// "CPU 7" or "CPUs 4-7".
std::string cpuWords(uint32_t mask) {
  return ((mask & (mask - 1)) == 0 ? "CPU " : "CPUs ") + cpuList(mask);
}

std::string capturedAs(const std::string& path, const std::optional<CaptureList>& capture) {
  const std::string* status = capture ? capture->statusOf(path) : nullptr;
  if (status == nullptr || *status == "copied" || *status == "missing") return "";
  return " (at capture: " + *status + ")";
}

std::string numbers(const std::vector<int64_t>& values) {
  std::string out;
  for (int64_t v : values) out += (out.empty() ? "" : " ") + std::to_string(v);
  return out;
}

// What an affected-CPU list gave the library.
std::string listWords(const std::vector<int64_t>& listed, bool convertedAll) {
  if (listed.empty()) return convertedAll ? "lists no CPU" : "holds no CPU number";
  std::string out = "lists " + numbers(listed) + (listed.size() == 1 ? " only" : "");
  if (!convertedAll) out += ", then text that is not a number";
  return out;
}

std::string valueWords(const Took& t) {
  const std::string cluster = "cluster " + std::to_string(t.cluster) + ": ";
  if (t.count == 0) return cluster + "no value (count 0)";
  if (t.count == 1) return cluster + "1 value, " + std::to_string(t.first);
  return cluster + std::to_string(t.count) + " values, first " + std::to_string(t.first) +
         ", last " + std::to_string(t.last);
}

std::string partWords(const CpuFacts& cpu) {
  if (!cpu.part) return "";
  return "part " + hex(*cpu.part, 3) + (cpu.part_name.empty() ? "" : " (" + cpu.part_name + ")");
}

std::string cpuinfoWords(const CpuFacts& cpu) {
  if (cpu.cpuinfo_folder) return "/proc/cpuinfo is a folder, so nothing can be read from it";
  switch (cpu.cpuinfo) {
    case CpuinfoFact::kUnreadable:
      return cpu.cpuinfo_error == 0
                 ? "the /proc/cpuinfo path entry is null"
                 : "/proc/cpuinfo cannot be opened (" + errnoWords(cpu.cpuinfo_error) + ")";
    case CpuinfoFact::kNoProcessorLine: return "/proc/cpuinfo has no processor line for this CPU";
    case CpuinfoFact::kNoPartLine: return "/proc/cpuinfo has no CPU part line for this CPU";
    case CpuinfoFact::kPartWithoutNumber:
      return "the first CPU part line after this CPU's processor line in /proc/cpuinfo has no "
             "number";
    case CpuinfoFact::kPart: return partWords(cpu) + " maps to no model in the library's table";
  }
  return "";
}

std::string treeWords(const CpuFacts& cpu) {
  switch (cpu.device_tree) {
    case TreeFact::kOutOfRange: return "CPUs above 15 have no device-tree entry";
    case TreeFact::kNullEntry: return "its device-tree path entry is null";
    case TreeFact::kError:
      return "its device-tree file cannot be opened (" + errnoWords(cpu.tree_error) + ")";
    case TreeFact::kNoNumber:
    case TreeFact::kNotConsulted:
    case TreeFact::kNumber:
      return cpu.compatible.empty()
                 ? "its device-tree string is empty"
                 : "its device-tree string " + quoted(cpu.compatible) + " gives no Cortex-A number";
  }
  return "";
}

std::string openWords(const std::string& path, int error) {
  return shortPath(path) + " cannot be opened (" + errnoWords(error) + ")";
}

std::string topologyReason(const Failure& f) {
  const std::string name = f.path ? shortPath(*f.path) : entryName(f.entry);
  switch (f.cause) {
    case Cause::kFileMissing:
    case Cause::kFileDenied:
    case Cause::kFileError:
      if (f.no_cputopo && f.path) {
        const std::string dir = f.path->substr(0, f.path->rfind('/'));
        return "this kernel has no cputopo nodes (" + dir +
               " does not exist); the query cannot describe it";
      }
      if (f.entry.table == Table::kLittleCpumask) {
        return "there is no per-cluster mask file, so the masks must come from the little and "
               "big mask files, and " +
               openWords(*f.path, f.error);
      }
      if (f.entry.table == Table::kBigCpumask) {
        return "the kernel says big.LITTLE and has no per-cluster mask file, so cluster 1's mask "
               "must come from " +
               name + ", which cannot be opened (" + errnoWords(f.error) + ")";
      }
      return openWords(*f.path, f.error);
    case Cause::kNullEntry:
      return entryName(f.entry) + " names no file, so the stage cannot read it";
    case Cause::kClusterCountOutOfRange:
      return name +
             (f.count_converted
                  ? " gives " + std::to_string(f.count)
                  : " gives no number, so nr_clusters stays " + std::to_string(f.count)) +
             (f.count_converted ? ", so nr_clusters is " + std::to_string(f.count) : "") +
             "; the query describes 1 to 4 clusters";
    case Cause::kTooManyClustersForBigLittle:
      return "the kernel says big.LITTLE with " + std::to_string(f.count) +
             " clusters and has no per-cluster mask file; the little and big mask files "
             "describe two clusters only";
    default: return "";
  }
}

std::string operatingPointReason(const Failure& f) {
  const std::string cluster = std::to_string(f.cluster.value_or(0));
  const std::string who =
      "CPU " + std::to_string(f.cpu) + " is cluster " + cluster + "'s first CPU; ";
  const bool affected = f.entry.table == Table::kAffectedCpus;
  const std::string so = affected ? ", so cpufreq is refused for cluster " + cluster
                                  : ", so cpufreq cannot describe cluster " + cluster;
  switch (f.cause) {
    case Cause::kFileMissing:
    case Cause::kFileDenied:
    case Cause::kFileError: return who + openWords(*f.path, f.error) + so;
    case Cause::kNullEntry:
      return who +
             (affected ? "its affected_cpus path entry is null"
                       : "its frequency-list path entry is null") +
             so;
    case Cause::kNoCpuInTables:
      return "cluster " + cluster + " (" + cpuWords(f.mask) +
             ") has no CPU among 0 to 15, where the per-CPU path tables stop" + so;
    case Cause::kFirstCpuNotAffected:
      return who + shortPath(*f.path) + " " + listWords(f.listed, f.converted_all) + so;
    default: return "";
  }
}

std::string capacityReason(const Failure& f, const Report& report) {
  const std::string cluster = "cluster " + std::to_string(f.cluster.value_or(0));
  const std::vector<int32_t> cpus = cpusOf(f.mask);
  if (cpus.empty()) {
    return cluster + " has no CPU in its mask, so nothing can give its core model";
  }
  // Per CPU, grouped where the words are the same.
  std::vector<std::pair<std::string, uint32_t>> groups;
  for (int32_t cpu : cpus) {
    std::string why = "not looked up";
    for (const CpuFacts& c : report.cpus) {
      if (c.cpu == cpu) why = cpuWhy(c);
    }
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == why; });
    if (it == groups.end()) {
      groups.push_back({why, 0});
      it = groups.end() - 1;
    }
    it->second |= 1u << cpu;
  }
  std::string out;
  for (const auto& [why, mask] : groups) {
    out += (out.empty() ? "" : "; ") + cpuWords(mask) + ": " + why;
  }
  return "no CPU of " + cluster + " (" + cpuWords(f.mask) +
         ") gives a core model the library knows: " + out;
}

}  // namespace

const char* stageCode(Stage stage) {
  switch (stage) {
    case Stage::kTopology: return "topology";
    case Stage::kOperatingPoints: return "operating-points";
    case Stage::kCapacity: return "capacity";
  }
  return "";
}

const char* causeCode(Cause cause) {
  switch (cause) {
    case Cause::kFileMissing: return "file-missing";
    case Cause::kFileDenied: return "file-denied";
    case Cause::kFileError: return "file-error";
    case Cause::kNullEntry: return "null-entry";
    case Cause::kClusterCountOutOfRange: return "cluster-count-out-of-range";
    case Cause::kTooManyClustersForBigLittle: return "too-many-clusters-for-big-little";
    case Cause::kFirstCpuNotAffected: return "first-cpu-not-affected";
    case Cause::kNoCpuInTables: return "no-cpu-in-tables";
    case Cause::kNoCoreModel: return "no-core-model";
  }
  return "";
}

const char* cpuinfoCode(CpuinfoFact fact) {
  switch (fact) {
    case CpuinfoFact::kUnreadable: return "unreadable";
    case CpuinfoFact::kNoProcessorLine: return "no-processor-line";
    case CpuinfoFact::kNoPartLine: return "no-part-line";
    case CpuinfoFact::kPartWithoutNumber: return "part-without-number";
    case CpuinfoFact::kPart: return "part";
  }
  return "";
}

std::string errnoName(int error) {
  if (error == 0) return "";
  const char* name = strerrorname_np(error);
  return name != nullptr ? name : "E" + std::to_string(error);
}

std::string treeCode(const CpuFacts& cpu) {
  switch (cpu.device_tree) {
    case TreeFact::kNotConsulted: return "";
    case TreeFact::kOutOfRange: return "out-of-range";
    case TreeFact::kNullEntry: return "null-entry";
    case TreeFact::kError: return errnoName(cpu.tree_error);
    case TreeFact::kNoNumber: return "no-number";
    case TreeFact::kNumber: return "number";
  }
  return "";
}

const char* statusWord(const FileFact& file) {
  if (file.opened) return "opened";
  switch (causeOfErrno(file.error)) {
    case Cause::kFileMissing: return "missing";
    case Cause::kFileDenied: return "denied";
    default: return "error";
  }
}

std::string stageWords(Stage stage) {
  switch (stage) {
    case Stage::kTopology: return "the topology stage";
    case Stage::kOperatingPoints: return "the operating-point stage";
    case Stage::kCapacity: return "the capacity stage";
  }
  return "";
}

std::string hex(uint32_t value, int width) {
  char text[16];
  snprintf(text, sizeof text, "0x%0*x", width, value);
  return text;
}

std::string tookWords(const FileFact& file, const std::optional<CaptureList>& capture) {
  const Took& t = file.took;
  std::string out;
  switch (t.kind) {
    case Took::Kind::kNothing: out = "nothing taken"; break;
    case Took::Kind::kNotOpened:
      out = file.path.empty()
                ? "not opened: the path entry is empty"
                : "not opened: " + errnoWords(file.error) + capturedAs(file.path, capture);
      break;
    case Took::Kind::kFolder: out = "a folder: it opens, but every read fails"; break;
    case Took::Kind::kFlag:
      out = "is_big_little = " + std::to_string(t.value) +
            (t.value == 0 ? " (not big.LITTLE)" : " (big.LITTLE)");
      break;
    case Took::Kind::kCount: out = "nr_clusters = " + std::to_string(t.value); break;
    case Took::Kind::kMasks:
      if (t.masks.empty()) out = "no mask";
      for (size_t i = 0; i < t.masks.size(); ++i) {
        out += (i == 0 ? "masks: " : ", ") + std::string("cluster ") + std::to_string(i) + " " +
               hex(t.masks[i]);
      }
      break;
    case Took::Kind::kMask:
      out = "cluster " + std::to_string(t.cluster) + " mask " + hex(t.masks.at(0));
      break;
    case Took::Kind::kValues: out = valueWords(t); break;
    case Took::Kind::kAffected:
      // The library stops reading at the CPU, so a match says only what came before it.
      out = t.among
                ? "reads " + numbers(t.listed) + ": CPU " + std::to_string(t.cpu) + " is among them"
                : listWords(t.listed, t.converted_all) + ": CPU " + std::to_string(t.cpu) +
                      " is not among them";
      break;
    case Took::Kind::kLookup:
      out = "CPU " + std::to_string(t.cpu) + ": " +
            (t.model != -1    ? "model " + std::to_string(t.model)
             : t.tree_decides ? "no model, so the device tree decides"
                              : "no model");
      break;
  }
  if (t.fallback) out += "; so every cluster, from cluster 0, is read again from cpufreq";
  return out;
}

namespace {

// What offline CPUs do to the files the stage read, as current and old kernels behave.
std::string offlineWords(const Failure& f) {
  if (f.offline_cpus.empty()) return "";
  uint32_t mask = 0;
  for (int32_t cpu : f.offline_cpus) mask |= 1u << cpu;
  const bool one = f.offline_cpus.size() == 1;
  std::string out = ". " + cpuWords(mask) + " of cluster " + std::to_string(f.cluster.value_or(0)) +
                    (one ? " is" : " are") + " offline (online: " + f.online.value_or("") + ")";
  if (f.stage == Stage::kOperatingPoints) {
    out +=
        ": a current kernel leaves offline CPUs out of affected_cpus, and one before 4.2 "
        "removes their cpufreq folder";
  } else if (f.stage == Stage::kCapacity) {
    out += ": a current kernel leaves offline CPUs out of /proc/cpuinfo";
  }
  return out;
}

}  // namespace

std::string reasonWords(const Failure& failure, const Report& report) {
  switch (failure.stage) {
    case Stage::kTopology: return topologyReason(failure);
    case Stage::kOperatingPoints: return operatingPointReason(failure) + offlineWords(failure);
    case Stage::kCapacity: return capacityReason(failure, report) + offlineWords(failure);
  }
  return "";
}

std::string cpuWhy(const CpuFacts& cpu) {
  if (cpu.model != -1 && cpu.device_tree == TreeFact::kNotConsulted) {
    return "/proc/cpuinfo gives " + partWords(cpu);
  }
  if (cpu.model != -1) {
    return cpuinfoWords(cpu) + "; the device tree names " + quoted(cpu.compatible);
  }
  return cpuinfoWords(cpu) + ", and " + treeWords(cpu);
}

std::string modelWords(int32_t model, const CoreFacts* core) {
  if (model == -1) return "no model";
  if (core == nullptr) return "model " + std::to_string(model);
  if (core->cortex == model) return core->core;
  if (core->base != 0 && core->base == model) {
    return std::string(core->core) + ", as the Cortex-A" + std::to_string(model) +
           " it is built on";
  }
  return "stand-in " + std::to_string(model) + " for " + core->core;
}

const char* rankFromCode(RankFrom from) {
  switch (from) {
    case RankFrom::kNone: return "";
    case RankFrom::kCpuCapacity: return "cpu_capacity";
    case RankFrom::kDmips: return "dmips";
    case RankFrom::kLayout: return "layout";
    case RankFrom::kClass: return "class";
    case RankFrom::kFrequency: return "frequency";
  }
  return "";
}

namespace {

const char* classOfRank(int64_t rank) {
  switch (rank) {
    case 1: return "little";
    case 2: return "big";
    case 3: return "prime";
  }
  return "-";
}

// "the A78 cluster", or "cluster 1" where its cores are not known.
std::string clusterNamed(const CapacityPlan& plan, int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(plan.clusters.size())) return "no cluster";
  const CoreFacts* core = plan.clusters[static_cast<size_t>(i)].core.core;
  if (core == nullptr) return "cluster " + std::to_string(i);
  std::string name = core->core;
  if (name.rfind("Cortex-", 0) == 0) name = name.substr(7);
  return "the " + name + " cluster";
}

std::string evidencePhrase(const Evidence& e) {
  const std::string a = std::to_string(e.a);
  const std::string b = std::to_string(e.b);
  switch (e.from) {
    case RankFrom::kNone: return "nothing orders them";
    case RankFrom::kCpuCapacity: return "cpu_capacity " + a + " against " + b;
    case RankFrom::kDmips:
      return "capacity-dmips-mhz times cpuinfo_max_freq, " + a + " against " + b;
    case RankFrom::kLayout:
      return std::string("cores as --layout states them, ") + classOfRank(e.a) + " against " +
             classOfRank(e.b);
    case RankFrom::kClass:
      return std::string("published classes ") + classOfRank(e.a) + " against " + classOfRank(e.b);
    case RankFrom::kFrequency: return "highest frequencies " + a + " against " + b + " kHz";
  }
  return "";
}

}  // namespace

std::string evidenceWords(const ClusterModel& model, const CapacityPlan& plan) {
  if (model.against == -1) return "nothing: no other cluster has a number to place it by";
  return std::string(model.evidence.sign > 0 ? "above " : "below ") +
         clusterNamed(plan, model.against) + ": " + evidencePhrase(model.evidence);
}

std::string standInWords(const ClusterModel& model, const CapacityPlan& plan) {
  const CoreFacts* core = model.core.core;
  std::string out = "stand-in " + std::to_string(model.model) + " for " +
                    (core != nullptr               ? std::string(core->core)
                     : model.core.part.has_value() ? "part " + hex(*model.core.part, 3)
                                                   : std::string("cores no capture names"));
  if (model.against != -1) out += ", " + evidenceWords(model, plan);
  return out;
}

std::vector<std::string> rankNoteLines(const KernelView& k) {
  std::vector<std::string> out;
  if (k.capacity_flat) {
    out.push_back("cpu_capacity is the same on every CPU: it orders no cluster");
  }
  if (k.one_topology_cluster) {
    out.push_back(
        "the topology lists put every CPU in one cluster: the clusters rest on the cpufreq "
        "policies alone");
  }
  for (const RankNote& n : k.rank_notes) {
    const std::string pair = "clusters " + std::to_string(n.a) + " and " + std::to_string(n.b);
    if (n.kind == RankNote::Kind::kTie) {
      out.push_back(pair + " share rank " + std::to_string(n.rank) +
                    ": the codec cannot tell them apart");
    } else {
      out.push_back(
          pair + " have one model, and only their first listed frequency orders them" +
          (n.lowest_first ? ", the lowest, as the kernel lists them lowest first" : std::string()));
    }
  }
  return out;
}

std::string disagreementWords(const Disagreement& d) {
  switch (d.kind) {
    case Disagreement::Kind::kPolicyNotCluster:
      return "the cpufreq policy of " + cpuWords(d.mask) +
             " (related_cpus) is not one of the library's clusters";
    case Disagreement::Kind::kClusterNoPolicy:
      return "cluster " + std::to_string(d.cluster) + " (" + cpuWords(d.mask) +
             ") matches no cpufreq policy (related_cpus)";
    case Disagreement::Kind::kRank: {
      std::string words = "clusters " + std::to_string(d.a) + " and " + std::to_string(d.b);
      words += d.rank_a == d.rank_b
                   ? " share rank " + std::to_string(d.rank_a)
                   : " rank " + std::to_string(d.rank_a) + " and " + std::to_string(d.rank_b);
      return words + ", but " + d.file + " gives " + std::to_string(d.kernel_a) + " and " +
             std::to_string(d.kernel_b);
    }
    case Disagreement::Kind::kClass: {
      std::string words = "clusters " + std::to_string(d.a) + " and " + std::to_string(d.b);
      words += d.rank_a == d.rank_b
                   ? " share rank " + std::to_string(d.rank_a)
                   : " rank " + std::to_string(d.rank_a) + " and " + std::to_string(d.rank_b);
      return words + ", but their cores are " + d.core_a + " (" + d.class_a + ") and " + d.core_b +
             " (" + d.class_b + ")";
    }
  }
  return "";
}

namespace {

std::string cpusWords(const std::vector<int32_t>& cpus) {
  uint32_t mask = 0;
  for (int32_t cpu : cpus) {
    if (cpu >= 0 && cpu < 32) mask |= 1u << cpu;
  }
  return cpuWords(mask);
}

}  // namespace

namespace {

std::string rankEvidence(const Evidence& e) { return evidencePhrase(e); }

// Whether a CPU of the blocker's is missing from the kernel's online list.
bool offlineAmong(const Blocker& b) {
  if (!b.online) return false;
  const std::vector<int32_t> online = parseCpuList(*b.online);
  return std::any_of(b.cpus.begin(), b.cpus.end(), [&](int32_t cpu) {
    return std::find(online.begin(), online.end(), cpu) == online.end();
  });
}

}  // namespace

const char* arm64From(const Arm64Fact& fact) {
  switch (fact.from) {
    case Arm64Fact::From::kAbilist: return "abilist";
    case Arm64Fact::From::kCpuinfo: return "cpuinfo";
    case Arm64Fact::From::kNone: return nullptr;
  }
  return nullptr;
}

std::string arm64Words(const Arm64Fact& fact) {
  const bool list = fact.from == Arm64Fact::From::kAbilist;
  if (!fact.ok) return "";
  if (*fact.ok) {
    return list ? "the phone's ABI list (" + fact.seen + ") names arm64-v8a"
                : "/proc/cpuinfo names an ARMv8 CPU architecture (" + fact.seen +
                      "); no ABI list was captured";
  }
  return "the library and its kit are for arm64 (arm64-v8a) and cannot load on this phone: " +
         (list ? "its ABI list is " + fact.seen + ", with no arm64-v8a"
               : "/proc/cpuinfo names CPU architecture " + fact.seen +
                     " only, none 8 or AArch64, and no ABI list was captured");
}

std::string blockerCode(const Blocker& b) {
  switch (b.kind) {
    case Blocker::Kind::kFailure: return causeCode(b.failure.cause);
    case Blocker::Kind::kCpuOffline: return "cpu-offline";
    case Blocker::Kind::kTooManyClusters: return "too-many-clusters";
    case Blocker::Kind::kCpusUnplaced: return "cpus-unplaced";
    case Blocker::Kind::kNoKernelSource: return "no-kernel-source";
    case Blocker::Kind::kPartNotNameable: return "part-not-nameable";
    case Blocker::Kind::kDomainDenied: return "domain-denied";
    case Blocker::Kind::kRankInverted: return "rank-inverted";
    case Blocker::Kind::kRankUnknown: return "rank-unknown";
    case Blocker::Kind::kNotArm64: return "not-arm64";
  }
  return "";
}

std::string blockerReason(const Blocker& b, const Report& report) {
  const std::string cluster = "cluster " + std::to_string(b.failure.cluster.value_or(0));
  switch (b.kind) {
    case Blocker::Kind::kFailure:
      return reasonWords(b.failure, report) +
             (b.assumption ? "; only a file in place of the device's own removes that, and the "
                             "plan stands in for a file the device has only with --assume"
                           : "; no added file removes that, and without --assume the plan never "
                             "stands in for a file the device has");
    case Blocker::Kind::kCpuOffline:
      return "CPU " + std::to_string(b.cpu) + ", " + cluster +
             "'s first CPU, is offline (online: " + b.online.value_or("") +
             "), so the kernel leaves it out of affected_cpus and "
             "/proc/cpuinfo";
    case Blocker::Kind::kTooManyClusters:
      return "the kernel's own files imply " + std::to_string(b.clusters) +
             " clusters, and the record holds 4";
    case Blocker::Kind::kCpusUnplaced:
      return cpusWords(b.cpus) + (b.cpus.size() == 1 ? " has" : " have") +
             " no topology or cpufreq list of their own, so nothing says which cluster " +
             (b.cpus.size() == 1 ? "holds it" : "holds them");
    case Blocker::Kind::kNoKernelSource: return "nothing the kernel publishes gives " + b.missing;
    case Blocker::Kind::kPartNotNameable:
      return cpusWords(b.cpus) + " of " + cluster + (b.cpus.size() == 1 ? " reports" : " report") +
             " part " + hex(b.part.value_or(0), 3) +
             (b.implementer ? " of implementer " + hex(*b.implementer, 2) : std::string()) +
             (b.part && b.implementer && !partName(*b.implementer, *b.part).empty()
                  ? " (" + partName(*b.implementer, *b.part) + ")"
                  : std::string()) +
             ", which no kernel file can name as a Cortex-A number";
    case Blocker::Kind::kRankInverted:
      if (b.own != -1) {
        return "the evidence puts " + cluster + " (" + cpusWords(b.cpus) + ") " +
               (b.evidence.sign > 0 ? "above" : "below") + " cluster " + std::to_string(b.against) +
               " (" + rankEvidence(b.evidence) + "), but the number of its cores' own name, " +
               std::to_string(b.own) +
               ", would rank it the other way: only a stand-in keeps the order";
      }
      return "the evidence puts " + cluster + " (" + cpusWords(b.cpus) + ") below cluster " +
             std::to_string(b.against) + " (" + rankEvidence(b.evidence) +
             "), and no model number the library would read gives that order: the record would "
             "rank the less capable cores at or above the more capable ones";
    case Blocker::Kind::kRankUnknown:
      return cluster + " (" + cpusWords(b.cpus) +
             ") needs a stand-in model, and nothing the capture holds orders it against another "
             "cluster: no cpu_capacity, capacity-dmips-mhz, part with a published class or "
             "frequency of its own" +
             (offlineAmong(b) ? " (online: " + b.online.value_or("") +
                                    "; the kernel hides an offline CPU's part and frequencies)"
                              : std::string());
    case Blocker::Kind::kNotArm64: return arm64Words(report.arm64);
    case Blocker::Kind::kDomainDenied:
      return b.domain + " may not open and read " + b.refused + " under the policy, so " +
             reasonWords(b.failure, report) +
             (b.assumption ? "; only the kit's copy of its captured content, with --assume, "
                             "changes that"
                           : "; no added file changes that");
  }
  return "";
}

namespace {

std::string assumed(const Fix& f) {
  return f.assumption.empty() ? "" : ". Assumed: " + f.assumption;
}

// The files an assumption would add, by their short paths.
std::string filesWords(const std::vector<AddedFile>& files) {
  std::string out;
  for (size_t i = 0; i < files.size(); ++i) {
    out += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + shortPath(files[i].path);
  }
  return out;
}

// The road that does without the kit: what the kernel itself would have to say.
std::string kernelRoad(const Blocker& b) {
  const std::string cpu = std::to_string(b.cpu >= 0 ? b.cpu : b.failure.cpu);
  switch (b.failure.stage) {
    case Stage::kTopology:
      return "the library reads cputopo/nr_clusters, is_big_little and cpus_per_cluster (one "
             "line \"clusterN: MASK\" per cluster, the mask in hexadecimal)";
    case Stage::kOperatingPoints:
      return "the library reads cpu" + cpu +
             "/cpufreq/scaling_available_frequencies (up to 32 decimal frequencies in the "
             "kernel's order; the first one ranks the cluster) and cpu" +
             cpu + "/cpufreq/affected_cpus (CPU numbers, which must name " + cpu + ")";
    case Stage::kCapacity: {
      // An assumed number is no core's name: the device tree would name the core itself.
      const bool named = !b.would_add.empty() && b.would_add[0].basis == "kernel";
      const std::string number =
          named ? b.would_add[0].content.substr(12, b.would_add[0].content.find('\0') - 12) : "N";
      return "in the device tree, compatible = \"arm,cortex-a" + number +
             "\"; in the node that CPU " + cpu + "'s of_node points to" +
             (named ? "" : ", N the number of the core's Cortex-A name");
    }
  }
  return "";
}

}  // namespace

namespace {

// Why the cputopo nodes a topology step adds say what they say.
std::string topologyAdvice(const Fix& f) {
  std::string out =
      "the kernel has no cputopo nodes; these describe the clusters that its "
      "own topology and cpufreq lists imply";
  if (f.clusters.clusters.size() > 1) {
    out +=
        ". is_big_little is 1 because there is more than one cluster: with 0, the query "
        "would turn a first mask of exactly 0xff into 0x0f and 0xf0";
  }
  if (f.clusters.one_physical) {
    out +=
        ". The topology lists put every CPU in one cluster, so the cpufreq policies alone "
        "split them";
  }
  if (f.clusters.physical_dropped) {
    out +=
        ". Every CPU's physical grouping named the CPU alone, so only the cpufreq "
        "policies group them";
  }
  if (!f.assumption.empty()) {
    out += ". Assumed: " + f.assumption +
           (f.clusters.unplaced.size() == 1 ? "; bring it online and run the plan again"
                                            : "; bring them online and run the plan again");
  }
  if (!f.uncounted.empty()) {
    out += ". " + cpusWords(f.uncounted) +
           (f.uncounted.size() == 1 ? " lies past 15: the record's nr_cpus does not count it"
                                    : " lie past 15: the record's nr_cpus does not count them");
  }
  return out;
}

}  // namespace

std::string stepAdvice(const PlanStep& step) {
  const Fix& f = step.fix;
  switch (f.kind) {
    case Fix::Kind::kTopology: return topologyAdvice(f);
    case Fix::Kind::kFrequencies:
      return "CPU " + std::to_string(f.cpu) +
             " has no frequency list of its own; the one added keeps its source's order, and "
             "its first value feeds the capacity ranking" +
             assumed(f);
    case Fix::Kind::kAffected:
      return "CPU " + std::to_string(f.cpu) +
             (f.add.size() == 1 && f.add[0].replaces ? " is missing from its affected_cpus"
                                                     : " has no affected_cpus") +
             (!f.add.empty() && f.add[0].basis == "kernel" ? "; its policy's CPUs stand in"
                                                           : "; its cluster's CPUs stand in") +
             assumed(f);
    case Fix::Kind::kCompatible:
      return (f.core.empty() ? "no CPU of the cluster gives a model the library knows; the "
                               "device-tree string gives the stand-in number "
                             : "the library's part table gives this part no model; the "
                               "device-tree string gives ") +
             std::to_string(f.model) +
             ", and the library ranks clusters by that number (the kernel's own ranking, where it "
             "differs, is listed with the final record)" +
             assumed(f);
    case Fix::Kind::kCapturedCopy:
      return "the domain's policy refuses " + (f.add.empty() ? std::string() : f.add[0].path) +
             " where the kernel puts it; the kit holds its captured content in a folder the "
             "domain may read" +
             assumed(f);
  }
  return "";
}

std::string blockerAdvice(const Blocker& b) {
  if (b.assumption) {
    const std::string other = b.kind != Blocker::Kind::kDomainDenied ? kernelRoad(b)
                              : b.allow.empty()                      ? "another label for the file"
                                                : "the vendor's policy must let it: " + b.allow;
    return "plan --assume adds " + filesWords(b.would_add) + " to the kit, assuming that " +
           *b.assumption + "; or " + other;
  }
  const Cause cause = b.failure.cause;
  if (b.kind == Blocker::Kind::kFailure &&
      (cause == Cause::kFileDenied || cause == Cause::kFileError)) {
    return "explain --domain D tells whether the codec's domain may read " +
           b.failure.path.value_or("the file") +
           "; if only adb's shell may not, capture again with more rights (as root) and run the "
           "plan again";
  }
  switch (b.kind) {
    case Blocker::Kind::kCpuOffline:
      return "bring CPU " + std::to_string(b.cpu) + " online (as root: echo 1 > " + kCpuRoot +
             "cpu" + std::to_string(b.cpu) +
             "/online), or capture while it is, and run the plan "
             "again";
    case Blocker::Kind::kPartNotNameable:
      return "only a change to the library's part table would help";
    case Blocker::Kind::kTooManyClusters:
      return "only a library whose record holds more clusters would help";
    case Blocker::Kind::kCpusUnplaced:
    case Blocker::Kind::kNoKernelSource:
      return "a kernel that publishes it, or a vendor node that the library reads, would help; " +
             kernelRoad(b);
    case Blocker::Kind::kFailure: return "the device's own file must change; " + kernelRoad(b);
    case Blocker::Kind::kDomainDenied:
      return b.allow.empty() ? "a constraint refuses it: only another label for the file would help"
                             : "the vendor's policy must let it: " + b.allow;
    case Blocker::Kind::kRankInverted:
      return "the kit changes nothing for these clusters; only the device's own files (its device "
             "tree's compatible strings, or the library's part table) can order them";
    case Blocker::Kind::kRankUnknown:
      return "capture again with every CPU online (a load running, or on a userdebug build echo 1 "
             "> " +
             kCpuRoot +
             "cpuN/online for each), or state the cores with --layout CPUS:CORE (for "
             "example --layout 0-3:cortex-a55,4-6:cortex-a78,7:cortex-x1)";
    case Blocker::Kind::kNotArm64:
      return "only a build of the library for this phone's ABI would load; no kit is written "
             "for it";
  }
  return "";
}

namespace {

// A rule on a filesystem root's type, said after the rule.
std::string broadWords(const std::string& target) {
  return " (broad: it grants every file the genfs rules leave as " + typeOf(target) + ")";
}

}  // namespace

std::string labelWords(const FileFact& file, const std::optional<std::string>& domain) {
  std::string out = file.label ? " [" + *file.label + "]" : "";
  if (file.added) out += " (added by plan)";
  if (!domain) return out;
  if (!file.allowed) {
    return out + " cannot tell whether " + *domain +
           " may open and read it: " + file.allowed_reason;
  }
  if (*file.allowed) return out + " " + *domain + " may open and read it";
  out += " " + *domain + " may not open and read it";
  if (file.allow.empty()) return out + " (a constraint refuses it: no allow rule would do)";
  out += ": " + file.allow;
  if (file.allow_broad == true) out += broadWords(file.label.value_or(""));
  return out;
}

std::vector<std::string> labelAdviceLines(const FileFact& file) {
  return labelAdviceLines(file.label_advice);
}

std::string avcNoteWords(const AvcFact& avc) {
  switch (avc.note) {
    case AvcNote::kNone: return "";
    case AvcNote::kNoCapturedFile:
      return "the capture holds no labelled file named " + avc.denial.name +
             ", so which file was denied cannot be told";
    case AvcNote::kLabelDiffers:
      return "the capture labels " + avc.note_path + " " + avc.note_label + ", not " +
             typeOf(avc.denial.tcontext) + ": the denial may be of another file of that name";
  }
  return "";
}

std::vector<std::string> labelAdviceLines(const std::string& advice) {
  std::vector<std::string> out;
  if (advice.empty()) return out;
  const std::string& text = advice;
  const char* lead = "narrower: ";
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(lead + text.substr(start, end - start));
    lead = "          ";
    start = end + 1;
  }
  return out;
}

namespace {

std::string pathList(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& p : paths) out += (out.empty() ? "" : ", ") + p;
  return out;
}

// The query as the domain runs it, beside adb's.
void domainRunLines(const Report& report, std::vector<std::string>& out) {
  if (!report.as_domain) return;
  const DomainRun& run = *report.as_domain;
  const Report& r = run.report;
  std::string line = "  as " + run.domain + " the query returns " + std::to_string(r.result) + " " +
                     resultName(r.result);
  const bool same =
      r.result == report.result && memcmp(&r.record, &report.record, sizeof r.record) == 0;
  if (same) {
    line += ", as adb's run does";
  } else {
    line +=
        ", where adb's returned " + std::to_string(report.result) + " " + resultName(report.result);
    if (!run.refused.empty()) {
      line += ": " +
              std::string(run.refused.size() == 1 ? "the refused file " : "the refused files ") +
              pathList(run.refused) + (run.refused.size() == 1 ? " changes it" : " change it");
    }
  }
  out.push_back(line);
  if (r.failure) {
    out.push_back("    as " + run.domain + ", " + stageWords(r.failure->stage) +
                  " failed: " + reasonWords(*r.failure, r));
  }
  // Uncertain: no answer, or an answer of yes for a file adb could not copy.
  std::vector<std::string> unanswered;
  std::vector<std::string> uncopied;
  for (const std::string& path : run.uncertain) {
    const bool allowed = std::any_of(r.files.begin(), r.files.end(), [&](const FileFact& f) {
      return f.path == path && f.allowed == true;
    });
    (allowed ? uncopied : unanswered).push_back(path);
  }
  if (!unanswered.empty()) {
    out.push_back("    this holds only if " + run.domain + " may read " + pathList(unanswered) +
                  ", which the policy cannot tell");
  }
  if (!uncopied.empty()) {
    out.push_back("    this holds only if " + pathList(uncopied) + " would fail for " + run.domain +
                  " too: adb could not read them at capture, but " + run.domain + " may");
  }
}

}  // namespace

std::vector<std::string> selinuxLines(const Report& report) {
  std::vector<std::string> out;
  if (!report.selinux) return out;
  const SelinuxFacts& s = *report.selinux;
  out.push_back("SELinux on the phone: " + s.mode.value_or("mode unknown") +
                "; adb read the files as " + s.adb_context.value_or("its shell domain") +
                ", not as the codec's domain");
  if (report.domain) {
    out.push_back("  the " + std::string(s.policy == "given" ? "given" : "captured") +
                  " policy, asked for " + *report.domain +
                  ", says for each file above whether it may open and read it");
    domainRunLines(report, out);
  } else if (s.policy == "given") {
    out.push_back("  the policy is given: explain --domain D asks it for the codec's domain");
  } else if (s.policy == "captured") {
    out.push_back(
        "  the policy is captured: explain --domain D (mediacodec, hal_camera_default, "
        "...) asks it for the codec's domain");
  } else {
    out.push_back("  the policy is " + s.policy +
                  (s.policy == "unreadable" ? ": adb's shell may not read /sys/fs/selinux/policy"
                                            : ": the capture holds none"));
  }
  if (s.processes) {
    for (const auto& [context, name] : *s.processes) {
      if (name.find("camera") != std::string::npos || name.find("codec") != std::string::npos ||
          name.find("media") != std::string::npos) {
        std::string line = "  a process that may hold the codec: ";
        line += name;
        line += " as ";
        line += context;
        out.push_back(line);
      }
    }
  }
  for (const AvcFact& a : report.avc) {
    const AvcDenial& d = a.denial;
    std::string line = "  denied at capture" + std::string(d.permissive ? " (permissive)" : "") +
                       ": " + d.name + " to " + d.scontext + "; " + a.allow + " would permit it";
    if (a.allow_broad == true) line += broadWords(d.tcontext);
    out.push_back(line);
    for (const std::string& advice : labelAdviceLines(a.label_advice)) {
      out.push_back("    " + advice);
    }
    const std::string note = avcNoteWords(a);
    if (!note.empty()) out.push_back("    note: " + note);
  }
  return out;
}

std::string verifyRanWords(const VerifyReport& report) {
  const std::string as = report.ran_as.empty() ? "a domain the phone did not say (id -Z gave "
                                                 "nothing)"
                                               : report.ran_as;
  return "the probe ran as " + as + " from " +
         (report.from.empty() ? std::string("a folder the phone did not say") : report.from);
}

const char* verifyCodecDomainCode() { return "answered by the policy, not exercised"; }

std::string verifyCodecDomainWords() {
  return "the codec's domain was not exercised: the probe ran in adb's shell, so what the "
         "codec may open is answered by the policy (explain --domain), not by this run";
}

namespace {

// How a program's machine reads, by e_ident's class and e_machine.
struct MachineWords {
  int bits;
  unsigned machine;
  const char* words;
};
const MachineWords kMachineWords[] = {
    {64, 183, "an arm64 program"}, {32, 40, "a 32-bit arm program"}, {64, 62, "an x86-64 program"},
    {32, 3, "an x86 program"},     {64, 243, "a riscv64 program"},   {32, 8, "a mips program"},
    {64, 8, "a mips64 program"},
};

}  // namespace

std::string probeMismatchWords(const ProbeElf& probe, const std::string& abi) {
  std::string what;
  for (const MachineWords& m : kMachineWords) {
    if (!probe.big_endian && m.bits == probe.bits && m.machine == probe.machine) what = m.words;
  }
  if (what.empty()) {
    what = std::string(probe.bits == 0 ? "a" : "a " + std::to_string(probe.bits) + "-bit") +
           (probe.big_endian ? " big-endian" : "") + " program for ELF machine " +
           std::to_string(probe.machine);
  }
  if (probe.abis.empty()) what += ", which no Android ABI runs";
  return "the probe is " + what + "; this phone is " +
         (abi.empty() ? std::string("of an ABI it did not say") : abi);
}

std::string probeNotElfWords(const std::string& path) {
  return "the probe " + path + " is not an ELF program, so no phone can execute it";
}
