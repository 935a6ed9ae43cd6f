// SPDX-License-Identifier: Apache-2.0
// The words of a plan: each blocker's code and reason, and the advice of a step or a blocker.
#include "print/plan_words.h"

#include <algorithm>

#include "data/parts.h"
#include "facts/kernel.h"
#include "facts/paths.h"
#include "print/hex.h"
#include "print/step_words.h"
#include "print/words.h"

namespace {

// "CPU 7" or "CPUs 4-7".
std::string cpusWords(const std::vector<int32_t>& cpus) {
  // The list is folded into a mask so that cpuList can word it as ranges. Order and duplicates in
  // cpus therefore have no effect.
  uint32_t mask = 0;
  for (int32_t cpu : cpus) {
    // CPUs outside 0 to 31 have no bit in the mask and are left out of the words; shifting by such
    // a number would be undefined.
    if (cpu >= 0 && cpu < 32) mask |= 1u << cpu;
  }
  // mask & (mask - 1) clears the lowest set bit, so it is 0 when at most one CPU is named. For CPU
  // 7, 0x80 & 0x7f is 0 and the word is singular; for CPUs 4-7, 0xf0 & 0xef is 0xe0 and it is
  // plural.
  return ((mask & (mask - 1)) == 0 ? "CPU " : "CPUs ") + cpuList(mask);
}

std::string rankEvidence(const Evidence& e) { return evidencePhrase(e); }

// Whether a CPU of the blocker's is missing from the kernel's online list.
bool offlineAmong(const Blocker& b) {
  // With no online list nothing can be said to be missing from it, so the answer is false and the
  // reason makes no claim about offline CPUs.
  if (!b.online) return false;
  const std::vector<int32_t> online = parseCpuList(*b.online);
  return std::any_of(b.cpus.begin(), b.cpus.end(), [&](int32_t cpu) {
    return std::find(online.begin(), online.end(), cpu) == online.end();
  });
}

}  // namespace

std::string blockerCode(const Blocker& b) {
  // The switch has no default, so a compiler that warns about unhandled enumerators can point out
  // a new Kind. The return after it serves values outside the enum.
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
  // A failure that names no cluster is worded as cluster 0, so only the cases where the blocker
  // concerns a cluster may use this text.
  const std::string cluster = "cluster " + std::to_string(b.failure.cluster.value_or(0));
  switch (b.kind) {
    case Blocker::Kind::kFailure:
      // The tail depends on whether the blocker carries an assumption: with one, blockerAdvice
      // goes on to offer --assume, so the reason must not say that no file helps.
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
      // The verb follows the length of b.cpus, while "CPU" or "CPUs" follows the mask in
      // cpusWords. The two agree as long as the list holds distinct CPUs from 0 to 31.
      return cpusWords(b.cpus) + (b.cpus.size() == 1 ? " has" : " have") +
             " no topology or cpufreq list of their own, so nothing says which cluster " +
             (b.cpus.size() == 1 ? "holds it" : "holds them");
    case Blocker::Kind::kNoKernelSource: return "nothing the kernel publishes gives " + b.missing;
    case Blocker::Kind::kPartNotNameable:
      // The implementer and the name are added only when known. Part 0xd05 of implementer 0x41
      // reads "part 0xd05 of implementer 0x41", with the name in brackets if the part table has
      // one.
      return cpusWords(b.cpus) + " of " + cluster + (b.cpus.size() == 1 ? " reports" : " report") +
             " part " + hex(b.part.value_or(0), 3) +
             (b.implementer ? " of implementer " + hex(*b.implementer, 2) : std::string()) +
             (b.part && b.implementer && !partName(*b.implementer, *b.part).empty()
                  ? " (" + partName(*b.implementer, *b.part) + ")"
                  : std::string()) +
             ", which no kernel file can name as a Cortex-A number";
    case Blocker::Kind::kRankInverted:
      // own is -1 when the cores' own name gives no number to quote. Otherwise that number
      // contradicts the evidence, and the sentence names it and takes its direction from
      // evidence.sign; the wording after this block is always "below".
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
      // The list of missing evidence is fixed text. The online list is added only when a CPU of
      // this cluster is absent from it, because being offline then explains why the kernel gave so
      // little.
      return cluster + " (" + cpusWords(b.cpus) +
             ") needs a stand-in model, and nothing the capture holds orders it against another "
             "cluster: no cpu_capacity, capacity-dmips-mhz, part with a published class or "
             "frequency of its own" +
             (offlineAmong(b) ? " (online: " + b.online.value_or("") +
                                    "; the kernel hides an offline CPU's part and frequencies)"
                              : std::string());
    case Blocker::Kind::kNotArm64: return arm64Words(report.arm64);
    case Blocker::Kind::kDomainDenied:
      // The refusal comes first and its effect on the library second, so the failure must be the
      // one that this refused file leads to, worded with the same report.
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
  // The result is empty when nothing was assumed, so stepAdvice can append it to each sentence
  // without a test. It brings its own full stop and space.
  return f.assumption.empty() ? "" : ". Assumed: " + f.assumption;
}

// The files an assumption would add, by their short paths.
std::string filesWords(const std::vector<AddedFile>& files) {
  std::string out;
  for (size_t i = 0; i < files.size(); ++i) {
    // The separator is chosen before each path: none for the first, " and " for the last, ", "
    // between. Three paths read "a, b and c", and two read "a and b".
    out += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + shortPath(files[i].path);
  }
  return out;
}

// The road that does without the kit: what the kernel itself would have to say.
std::string kernelRoad(const Blocker& b) {
  // The blocker's own CPU comes first, and a negative one means that it names none, so the CPU of
  // the failure is used.
  const std::string cpu = std::to_string(b.cpu >= 0 ? b.cpu : b.failure.cpu);
  // The words follow the stage that failed, since each stage reads different files. They form the
  // end of a sentence that blockerAdvice begins, so they start in lowercase and have no full stop.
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
      // "arm,cortex-a" is 12 characters long, so the number starts at index 12 and runs to the NUL
      // that ends the first compatible string. In "arm,cortex-a78" the NUL is at 14, and 14 - 12 =
      // 2 characters give "78". Content with the kernel basis must keep that prefix, or the wrong
      // characters are cut out.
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
  // The sentences are added in turn, each bringing its own ". " in front and leaving the last one
  // open. A new sentence must keep to that, or the joined text gets doubled or missing stops.
  std::string out =
      "the kernel has no cputopo nodes; these describe the clusters that its "
      "own topology and cpufreq lists imply";
  if (f.clusters.clusters.size() > 1) {
    // A single cluster does not get this sentence. In the example, CPUs 0-7 in one mask would be
    // split into CPUs 0-3 and CPUs 4-7.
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
    // assumed() is not used here because the sentence goes on to say what to do about the unplaced
    // CPUs, and their number picks "it" or "them".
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
  // Each case begins with what was missing and ends with the assumption, if there is one. The
  // files themselves are listed by the callers, so the text only explains them.
  const Fix& f = step.fix;
  switch (f.kind) {
    case Fix::Kind::kTopology: return topologyAdvice(f);
    case Fix::Kind::kFrequencies:
      return "CPU " + std::to_string(f.cpu) +
             " has no frequency list of its own; the one added keeps its source's order, and "
             "its first value feeds the capacity ranking" +
             assumed(f);
    case Fix::Kind::kAffected:
      // A single added file that replaces another means that affected_cpus exists but leaves this
      // CPU out; otherwise the file is absent. The basis of the first file then tells whose CPUs
      // were written. Both tests look at the size of add before they index it.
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
      // The path comes from the first added file, and an empty list leaves it out instead of
      // indexing past the end.
      return "the domain's policy refuses " + (f.add.empty() ? std::string() : f.add[0].path) +
             " where the kernel puts it; the kit holds its captured content in a folder the "
             "domain may read" +
             assumed(f);
  }
  return "";
}

std::string blockerAdvice(const Blocker& b) {
  // An assumption is tested before the kind because it gives the plan a way forward for different
  // kinds of blocker. The advice then offers both that way and the one that does without the kit.
  if (b.assumption) {
    // The way without the kit depends on what refused: anything but a policy refusal needs the
    // kernel to speak. A policy refusal needs the allow rule or, when b.allow is empty, another
    // label, because no rule would help.
    const std::string other = b.kind != Blocker::Kind::kDomainDenied ? kernelRoad(b)
                              : b.allow.empty()                      ? "another label for the file"
                                                : "the vendor's policy must let it: " + b.allow;
    return "plan --assume adds " + filesWords(b.would_add) + " to the kit, assuming that " +
           *b.assumption + "; or " + other;
  }
  const Cause cause = b.failure.cause;
  // This must precede the switch. A file that was denied or failed to read may be fine for the
  // codec's domain, so the advice for other failures, that the device's own file must change,
  // could mislead.
  if (b.kind == Blocker::Kind::kFailure &&
      (cause == Cause::kFileDenied || cause == Cause::kFileError)) {
    return "explain --domain D tells whether the codec's domain may read " +
           b.failure.path.value_or("the file") +
           "; if only adb's shell may not, capture again with more rights (as root) and run the "
           "plan again";
  }
  switch (b.kind) {
    case Blocker::Kind::kCpuOffline:
      // kCpuRoot is joined directly to "cpu", so it has to end with its own slash for the printed
      // command to work. For CPU 7 the command ends in "cpu7/online".
      return "bring CPU " + std::to_string(b.cpu) + " online (as root: echo 1 > " + kCpuRoot +
             "cpu" + std::to_string(b.cpu) +
             "/online), or capture while it is, and run the plan "
             "again";
    case Blocker::Kind::kPartNotNameable:
      return "only a change to the library's part table would help";
    case Blocker::Kind::kTooManyClusters:
      return "only a library whose record holds more clusters would help";
    // Both kinds lack a kernel source, so they share the advice, and kernelRoad adds which files
    // the library reads at the failed stage.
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
      // Onlining the CPUs lets the kernel publish what it hides, and --layout supplies the same
      // order by hand. The example gives each range of CPUs its core after a colon, with commas
      // between the clusters.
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
