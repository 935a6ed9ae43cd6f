// SPDX-License-Identifier: Apache-2.0
// The words of the facts: the codes of the JSON contract, what the library took from each file,
// why a stage failed, and what the kernel view says of the ranks.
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

// The two "missing" errors stay apart in words because the second points at a parent path, not at
// the file. The text of strerror may sit in a buffer that a later call reuses; returning
// std::string copies it at once.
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
  // mask & (mask - 1) clears the lowest set bit, so zero is left when at most one bit was set:
  // 0x80 & 0x7f is 0 and gives "CPU 7", while 0xf0 & 0xef is 0xe0 and gives "CPUs 4-7".
  return ((mask & (mask - 1)) == 0 ? "CPU " : "CPUs ") + cpuList(mask);
}

// Speaks up only where the capture knows more than the open error does. No capture, a path it does
// not list, and the statuses "copied" and "missing" add nothing.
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
  // Nothing listed has two causes: a list that was read to its end without a number, or text that
  // stopped the conversion before the first one.
  if (listed.empty()) return convertedAll ? "lists no CPU" : "holds no CPU number";
  // {4} read to the end gives "lists 4 only"; {0, 1} stopped by text gives "lists 0 1, then text
  // that is not a number".
  std::string out = "lists " + numbers(listed) + (listed.size() == 1 ? " only" : "");
  if (!convertedAll) out += ", then text that is not a number";
  return out;
}

// first and last are quoted only as far as count backs them: neither at 0, first alone at 1, both
// from 2 on.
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

// Each answer is a clause without a full stop, because cpuWhy joins it to what the device tree
// gave. The folder is tested first: a folder does open and only its reads fail, so the cases below
// would describe it wrongly.
std::string cpuinfoWords(const CpuFacts& cpu) {
  if (cpu.cpuinfo_folder) return "/proc/cpuinfo is a folder, so nothing can be read from it";
  switch (cpu.cpuinfo) {
    case CpuinfoFact::kUnreadable:
      // Error 0 on an unreadable file means that no open failed: there was no path to open.
      return cpu.cpuinfo_error == 0
                 ? "the /proc/cpuinfo path entry is null"
                 : "/proc/cpuinfo cannot be opened (" + errnoWords(cpu.cpuinfo_error) + ")";
    case CpuinfoFact::kNoProcessorLine: return "/proc/cpuinfo has no processor line for this CPU";
    case CpuinfoFact::kNoPartLine: return "/proc/cpuinfo has no CPU part line for this CPU";
    case CpuinfoFact::kPartWithoutNumber:
      return "the first CPU part line after this CPU's processor line in /proc/cpuinfo has no "
             "number";
    // cpuWhy returns earlier for a part that gave the model by itself, so a part that gets here is
    // one the library's table did not resolve.
    case CpuinfoFact::kPart: return partWords(cpu) + " maps to no model in the library's table";
  }
  return "";
}

// Called by cpuWhy for a CPU that ended without a model, and worded to follow ", and ".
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

// Words a topology failure by its cause. The three file causes dereference f.path, so such a
// failure must carry one; the other causes can do with the name of the table entry. A cause of
// another stage gets no words.
std::string topologyReason(const Failure& f) {
  const std::string name = f.path ? shortPath(*f.path) : entryName(f.entry);
  switch (f.cause) {
    case Cause::kFileMissing:
    case Cause::kFileDenied:
    case Cause::kFileError:
      // The tests run from the widest explanation to the narrowest. A missing cputopo folder
      // accounts for every file in it, so it is told before the single file is blamed.
      if (f.no_cputopo && f.path) {
        // Cuts the path at its last slash, so "/x/topology/core_siblings" names the folder
        // "/x/topology".
        const std::string dir = f.path->substr(0, f.path->rfind('/'));
        return "this kernel has no cputopo nodes (" + dir +
               " does not exist); the query cannot describe it";
      }
      // The little and big mask files are a second choice, so the words first say that the
      // per-cluster file is absent; otherwise the reader would not see why these files matter.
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
      // A count of 5 that was read gives "gives 5, so nr_clusters is 5"; when no number was read,
      // a count of 0 gives "gives no number, so nr_clusters stays 0". count_converted is tested
      // twice because it shapes both halves of the sentence.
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

// Most causes are worded as three pieces: who names the CPU whose files stand for the cluster, the
// middle says what went wrong, and so gives the consequence. The table of the failing entry picks
// the consequence: the affected-CPU list refuses cpufreq, the frequency list leaves it
// undescribed.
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
    // Leaves out who, since the cluster has no CPU within the tables that could be called its
    // first. A mask of 0x30000, CPUs 16 and 17, ends here.
    case Cause::kNoCpuInTables:
      return "cluster " + cluster + " (" + cpuWords(f.mask) +
             ") has no CPU among 0 to 15, where the per-CPU path tables stop" + so;
    // The CPU is missing from its own affected-CPU list. If CPU 4 is first and the file lists 5,
    // the words read "lists 5 only, so cpufreq is refused for cluster 1". The path must be set for
    // this cause.
    case Cause::kFirstCpuNotAffected:
      return who + shortPath(*f.path) + " " + listWords(f.listed, f.converted_all) + so;
    default: return "";
  }
}

// One CPU with a known model would have been enough, so the words have to account for every CPU in
// the mask. An empty mask is answered first, as there is no CPU to account for.
std::string capacityReason(const Failure& f, const Report& report) {
  const std::string cluster = "cluster " + std::to_string(f.cluster.value_or(0));
  const std::vector<int32_t> cpus = cpusOf(f.mask);
  if (cpus.empty()) {
    return cluster + " has no CPU in its mask, so nothing can give its core model";
  }
  // Per CPU, grouped where the words are the same.
  std::vector<std::pair<std::string, uint32_t>> groups;
  // Groups keep the order in which their reason first appeared. If CPUs 0 to 3 share one reason
  // and 4 to 7 another, the masks grow to 0x0f and 0xf0 and the text reads "CPUs 0-3: ...; CPUs
  // 4-7: ...".
  for (int32_t cpu : cpus) {
    // Stays as it is when the report holds no entry for the CPU.
    std::string why = "not looked up";
    for (const CpuFacts& c : report.cpus) {
      if (c.cpu == cpu) why = cpuWhy(c);
    }
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == why; });
    if (it == groups.end()) {
      groups.push_back({why, 0});
      // push_back may move the vector's storage and invalidate the iterator, so it is taken again
      // before the mask is written through it.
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

// These codes are part of the JSON contract, so changing one breaks its readers; the prose for
// people is in stageWords. The switch has no default, which lets a compiler that checks enum
// switches point out a stage added without a code.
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
  // strerrorname_np is a library extension that returns null for a number it does not know; such
  // an error is given as "E" and the number, so no code is lost.
  return name != nullptr ? name : "E" + std::to_string(error);
}

std::string treeCode(const CpuFacts& cpu) {
  switch (cpu.device_tree) {
    case TreeFact::kNotConsulted: return "";
    case TreeFact::kOutOfRange: return "out-of-range";
    case TreeFact::kNullEntry: return "null-entry";
    // The failed open is given by its errno name, such as EACCES, so this field mixes the fixed
    // lower-case codes with errno names.
    case TreeFact::kError: return errnoName(cpu.tree_error);
    case TreeFact::kNoNumber: return "no-number";
    case TreeFact::kNumber: return "number";
  }
  return "";
}

// opened is tested first because error has a meaning only for a failed open. The errno is sorted
// by causeOfErrno, so this column and the failure causes share one classification.
const char* statusWord(const FileFact& file) {
  if (file.opened) return "opened";
  switch (causeOfErrno(file.error)) {
    case Cause::kFileMissing: return "missing";
    case Cause::kFileDenied: return "denied";
    default: return "error";
  }
}

// Worded as a noun phrase, so that callers can go on with "failed" or "opened".
std::string stageWords(Stage stage) {
  switch (stage) {
    case Stage::kTopology: return "the topology stage";
    case Stage::kOperatingPoints: return "the operating-point stage";
    case Stage::kCapacity: return "the capacity stage";
  }
  return "";
}

// Builds one clause from the kind of result, and then adds the fallback note, which can follow any
// kind.
std::string tookWords(const FileFact& file, const std::optional<CaptureList>& capture) {
  const Took& t = file.took;
  std::string out;
  switch (t.kind) {
    case Took::Kind::kNothing: out = "nothing taken"; break;
    case Took::Kind::kNotOpened:
      // A blank path entry means no file was named, so neither an errno nor a capture status is
      // quoted for it.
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
      // Cluster numbers are the positions in masks. When there are none the loop does not run and
      // "no mask" stands alone.
      if (t.masks.empty()) out = "no mask";
      for (size_t i = 0; i < t.masks.size(); ++i) {
        out += (i == 0 ? "masks: " : ", ") + std::string("cluster ") + std::to_string(i) + " " +
               hex(t.masks[i]);
      }
      break;
    case Took::Kind::kMask:
      // at(0) throws if masks is empty, so a result of this kind must carry its mask.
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
  // A fallback discards what earlier clusters gave, which is why the note says that reading starts
  // again from cluster 0.
  if (t.fallback) out += "; so every cluster, from cluster 0, is read again from cpufreq";
  return out;
}

namespace {

// What offline CPUs do to the files the stage read, as current and old kernels behave.
std::string offlineWords(const Failure& f) {
  // With no offline CPU nothing is added, so reasonWords can append the result without a test of
  // its own.
  if (f.offline_cpus.empty()) return "";
  uint32_t mask = 0;
  for (int32_t cpu : f.offline_cpus) mask |= 1u << cpu;
  const bool one = f.offline_cpus.size() == 1;
  // Begins with ". " because it continues a finished reason. CPUs 6 and 7 of cluster 1 with 0-5
  // online give ". CPUs 6-7 of cluster 1 are offline (online: 0-5)".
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

// Only the capacity words use report, and it must be the one the failure came from, as they
// explain its CPUs one by one. The topology reason gets no offline words, since those speak of the
// CPUs of one cluster.
std::string reasonWords(const Failure& failure, const Report& report) {
  switch (failure.stage) {
    case Stage::kTopology: return topologyReason(failure);
    case Stage::kOperatingPoints: return operatingPointReason(failure) + offlineWords(failure);
    case Stage::kCapacity: return capacityReason(failure, report) + offlineWords(failure);
  }
  return "";
}

std::string cpuWhy(const CpuFacts& cpu) {
  // If the device tree was not consulted, /proc/cpuinfo gave the model alone. If it was, the words
  // first say why /proc/cpuinfo was not enough and then what the tree named. Without a model both
  // failures are told.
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
  // A base of 0 means there is none. Without that test, model 0 would match it and read as built
  // on a Cortex-A0.
  if (core->base != 0 && core->base == model) {
    return std::string(core->core) + ", as the Cortex-A" + std::to_string(model) +
           " it is built on";
  }
  return "stand-in " + std::to_string(model) + " for " + core->core;
}

// Notes about the whole device come before those on pairs of clusters. The list is empty when
// there is nothing to say, so callers can loop over it without a test.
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

// The policy kinds compare how CPUs are grouped; the rank and class kinds compare how two clusters
// are ordered.
std::string disagreementWords(const Disagreement& d) {
  switch (d.kind) {
    case Disagreement::Kind::kPolicyNotCluster:
      return "the cpufreq policy of " + cpuWords(d.mask) +
             " (related_cpus) is not one of the library's clusters";
    case Disagreement::Kind::kClusterNoPolicy:
      return "cluster " + std::to_string(d.cluster) + " (" + cpuWords(d.mask) +
             ") matches no cpufreq policy (related_cpus)";
    // The braces are required: without them a jump to a later case would pass the initialization
    // of words, which C++ does not allow. Clusters 0 and 1 both at rank 1, with kernel values 512
    // and 1024, give "share rank 1, but ... gives 512 and 1024".
    case Disagreement::Kind::kRank: {
      std::string words = "clusters " + std::to_string(d.a) + " and " + std::to_string(d.b);
      words += d.rank_a == d.rank_b
                   ? " share rank " + std::to_string(d.rank_a)
                   : " rank " + std::to_string(d.rank_a) + " and " + std::to_string(d.rank_b);
      return words + ", but " + d.file + " gives " + std::to_string(d.kernel_a) + " and " +
             std::to_string(d.kernel_b);
    }
    // The ranks are told as in the case above, but the contradiction comes from the classes of the
    // two cores and not from a kernel file.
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

// Returns null when neither source spoke, so callers must test the pointer before using it as
// text.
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
  // The emptiness test must come before *fact.ok, as reading an empty optional is undefined. After
  // it, ok is a plain yes or no.
  if (!fact.ok) return "";
  if (*fact.ok) {
    return list ? "the phone's ABI list (" + fact.seen + ") names arm64-v8a"
                : "/proc/cpuinfo names an ARMv8 CPU architecture (" + fact.seen +
                      "); no ABI list was captured";
  }
  // Any source but the ABI list is worded as /proc/cpuinfo, and those words add that no ABI list
  // was captured, so the reader knows that the weaker source decided.
  return "the library and its kit are for arm64 (arm64-v8a) and cannot load on this phone: " +
         (list ? "its ABI list is " + fact.seen + ", with no arm64-v8a"
               : "/proc/cpuinfo names CPU architecture " + fact.seen +
                     " only, none 8 or AArch64, and no ABI list was captured");
}
