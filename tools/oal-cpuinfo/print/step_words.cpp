// SPDX-License-Identifier: Apache-2.0
// The sentences of the plan's steps and blockers, and of the evidence that places a stand-in.
#include "print/step_words.h"

#include "facts/paths.h"
#include "facts/report.h"
#include "print/hex.h"

namespace {

// "0 1 2 3", as the cpufreq lists spell them.
std::string listed(const std::vector<int32_t>& cpus) {
  // The blank goes before each number except the first, so an empty list gives an empty string.
  std::string out;
  for (int32_t cpu : cpus) out += (out.empty() ? "" : " ") + std::to_string(cpu);
  return out;
}

// "CPU 7" or "CPUs 4-7".
std::string cpusNamed(const std::vector<int32_t>& cpus) {
  // CPUs 4, 5, 6 and 7 set bits 4 to 7, mask 0xf0, which cpuList turns into text. The range test
  // comes before the shift because shifting a 32-bit value by 32 or more, or by a negative count,
  // is undefined.
  uint32_t mask = 0;
  for (int32_t cpu : cpus) {
    if (cpu >= 0 && cpu < 32) mask |= 1u << cpu;
  }
  return (cpus.size() == 1 ? "CPU " : "CPUs ") + cpuList(mask);
}

std::string cpuNamed(int32_t cpu) { return "CPU " + std::to_string(cpu); }

// Layout and class evidence carry these ranks in a and b, where the other kinds carry measured
// numbers. A rank outside 1 to 3 reads "-".
const char* classOfRank(int64_t rank) {
  switch (rank) {
    case 1: return "little";
    case 2: return "big";
    case 3: return "prime";
  }
  return "-";
}

// "the A78 cluster", or "cluster 1" where its cores are not known.
std::string clusterNamed(int32_t i, std::optional<const CoreFacts*> core) {
  // Two kinds of absence: nullopt means there is no such cluster, while a null pointer inside
  // means the cluster exists but its cores are unknown. The outer test must come first, since the
  // next line dereferences the optional.
  if (!core) return "no cluster";
  if (*core == nullptr) return "cluster " + std::to_string(i);
  std::string name = (*core)->core;
  // The prefix is 7 characters long, so "Cortex-A78" becomes "A78"; a name without it stays whole.
  if (name.rfind("Cortex-", 0) == 0) name = name.substr(7);
  return "the " + name + " cluster";
}

}  // namespace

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

// What a and b mean depends on from: capacities, products, class ranks or kHz. The phrase
// therefore names the source before the two numbers, and a new RankFrom value needs a case both
// here and in rankFromCode.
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

std::string evidenceWords(const Evidence& evidence, int32_t against,
                          std::optional<const CoreFacts*> against_core) {
  // This returns before the evidence is looked at, since with no cluster to compare against its
  // sign and numbers say nothing.
  if (against == -1) return "nothing: no other cluster has a number to place it by";
  return std::string(evidence.sign > 0 ? "above " : "below ") +
         clusterNamed(against, against_core) + ": " + evidencePhrase(evidence);
}

// Uses the best name there is: the core's, else the part number, else a general phrase. Empty
// evidence also drops the comma, so the text never ends in ", ".
std::string standInWords(int32_t model, const CoreFacts* core, std::optional<uint32_t> part,
                         const std::string& evidence) {
  std::string out = "stand-in " + std::to_string(model) + " for " +
                    (core != nullptr    ? std::string(core->core)
                     : part.has_value() ? "part " + hex(*part, 3)
                                        : std::string("cores no capture names"));
  if (!evidence.empty()) out += ", " + evidence;
  return out;
}

// The whole clause is chosen by count, because the pronoun and the verb change along with the
// noun.
std::string unplacedAssumption(const std::vector<int32_t>& unplaced) {
  return cpusNamed(unplaced) +
         (unplaced.size() == 1 ? ", which no topology or cpufreq file of its own places (offline, "
                                 "its files gone), forms one more cluster"
                               : ", which no topology or cpufreq file of their own places "
                                 "(offline, their files gone), form one more cluster");
}

// from is cut at its first comma, so "CPU 5's cpufreq/scaling_available_frequencies, of the same
// cluster (CPUs 4 5)" leaves just the CPU and its file. mateFileFrom and statsFrom both put a
// comma right after the path, and this depends on it. Without a comma, find gives npos and the
// whole text is kept.
std::string clusterFrequenciesAssumption(int32_t cpu, const std::string& from) {
  return cpuNamed(cpu) + " runs at the frequencies of " + from.substr(0, from.find(',')) +
         ", a CPU of its cluster, though no cpufreq policy names them together";
}

// cpu is the one whose cluster gets the two points and mate the one whose limits supply them; rise
// changes just the words about their order.
std::string boundsAssumption(int32_t cpu, int32_t mate, bool rise) {
  return cpuNamed(cpu) + "'s cluster has two operating points, the kernel's " +
         "cpuinfo_max_freq and cpuinfo_min_freq of CPU " + std::to_string(mate) + ", " +
         (rise ? "lowest first as the device's own lists" : "highest first") +
         ": the kernel publishes no frequency list for it";
}

std::string noOperatingPointAssumption(int32_t cpu) {
  return cpuNamed(cpu) +
         "'s cluster has no operating point: the kernel gives no frequency for any of its CPUs";
}

// The CPUs are spelled one by one with blanks, as the file itself would hold them, not as a range.
std::string clusterAffectedAssumption(int32_t cpu, const std::vector<int32_t>& cluster) {
  return cpuNamed(cpu) + "'s affected_cpus names its cluster's CPUs (" + listed(cluster) +
         "), as no cpufreq policy names them";
}

std::string sharedPolicyAssumption(int32_t cpu) {
  return cpuNamed(cpu) +
         " shares a cpufreq policy with the CPUs of its cluster, though no related_cpus list "
         "names it";
}

std::string affectedStandInAssumption(int32_t cpu, bool online) {
  return "the kit's affected_cpus stands in for the device's own, which leaves CPU " +
         std::to_string(cpu) + " out" + (online ? "" : " while it is offline");
}

std::string layoutCoresAssumption(const std::vector<int32_t>& cpus, const std::string& core) {
  return cpusNamed(cpus) + " are " + core + ", cores as --layout states them";
}

// model is the number alone, so 78 reads "Cortex-A78". part arrives as finished text and is not
// formatted again here.
std::string baseDesignAssumption(const std::vector<int32_t>& cpus, const std::string& part,
                                 const std::string& core, int32_t model, bool from_layout) {
  return cpusNamed(cpus) + " (part " + part + ", " + core + ") count as the Cortex-A" +
         std::to_string(model) + " they are built on" +
         (from_layout ? ", cores as --layout states them" : "");
}

std::string standInAssumption(const std::vector<int32_t>& cpus, const std::string& stand_in) {
  return cpusNamed(cpus) + ": " + stand_in;
}

std::string compatibleStandInAssumption(const std::string& path, const std::string& said) {
  return "the kit's " + shortPath(path) + " stands in for the device's own, which says \"" + said +
         "\" and names no Cortex-A number";
}

// Chains safely from an empty start: "" and "x" give "x", then "x" and "y" give "x; y".
std::string bothAssumptions(const std::string& first, const std::string& then) {
  return first.empty() ? then : first + "; " + then;
}

std::string capturedCopyAssumption(const std::vector<std::string>& paths, const std::string& domain,
                                   const std::string& dir, const std::optional<std::string>& label,
                                   const std::string& reason) {
  // Joins the paths as prose: one gives "a", two give "a and b", three give "a, b and c". The
  // first path is tested before the last, so a single path gets no "and".
  std::string which;
  for (size_t i = 0; i < paths.size(); ++i) {
    which += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + paths[i];
  }
  // reason appears only when label is nullopt; with a label it is ignored.
  return "the content of " + which + " on the phone is the capture's, and " + domain +
         " may read the kit's copy in " + dir +
         (label ? " (" + *label + ")" : ", which cannot be told: " + reason);
}

std::string topologyFrom(const std::vector<int32_t>& possible) {
  return "the topology (cluster_cpus_list or core_siblings_list) and cpufreq (related_cpus) "
         "lists of CPUs " +
         listed(possible) + ", over possible";
}

// of is a finished phrase from samePolicyOf or sameClusterOf. Keep the comma directly after the
// path, as clusterFrequenciesAssumption cuts the text there.
std::string mateFileFrom(int32_t mate, const std::string& path, const std::string& of) {
  return cpuNamed(mate) + "'s " + shortPath(path) + ", " + of;
}

// The first comma again follows the path, so cutting there leaves "the first column of" and the
// file.
std::string statsFrom(const std::string& stats, const std::string& of) {
  return "the first column of " + shortPath(stats) + ", in its order, " + of;
}

std::string samePolicyOf() { return "of the same cpufreq policy"; }

// Use this overload when the policy's CPUs are known; the one without arguments ends the phrase
// before the parenthesis.
std::string samePolicyOf(const std::vector<int32_t>& policy) {
  return "of the same cpufreq policy (CPUs " + listed(policy) + ")";
}

std::string sameClusterOf(const std::vector<int32_t>& cluster) {
  return "of the same cluster (CPUs " + listed(cluster) + ")";
}

std::string boundsFrom(int32_t mate) {
  return cpuNamed(mate) + "'s cpufreq/cpuinfo_min_freq and cpuinfo_max_freq";
}

std::string noFrequencyFrom() { return "nothing: no CPU of the cluster gives a frequency"; }

std::string policyCpusFrom() { return "the CPUs of its cpufreq policy (related_cpus)"; }

std::string clusterCpusFrom() { return "the CPUs of its cluster"; }

// Gives the own argument of publishedNameFrom and baseDesignFrom, so a model number's source also
// tells whether the part was stated by the user or read from the kernel.
std::string ownPartWords(int32_t cpu, bool from_layout) {
  return from_layout ? "the cores --layout states for CPU " + std::to_string(cpu)
                     : "the part in CPU " + std::to_string(cpu) + "'s own /proc/cpuinfo block";
}

// implementer is a number and is spelled in hex here, while part must already be text.
std::string publishedNameFrom(const std::string& vendor, uint32_t implementer,
                              const std::string& part, const std::string& core,
                              const std::string& own) {
  return vendor + "'s published core name for implementer " + hex(implementer, 2) + ", part " +
         part + " (" + core + "), " + own;
}

std::string baseDesignFrom(const std::string& core, const std::string& own) {
  return "the Cortex-A design that " + core + " is built on, " + own;
}

// evidence should be a bare noun phrase, as evidencePhrase returns: "the order of cpu_capacity
// 1024 against 862".
std::string evidenceOrderFrom(const std::string& evidence) { return "the order of " + evidence; }

std::string capturedCopyFrom(const std::string& path, const std::string& domain) {
  return "the capture's " + path + ", which " + domain +
         " may not open and read where the kernel puts it";
}

// Each result is a noun phrase without a full stop, to be set into a blocker's sentence. cpu has
// no effect for kPossible, which concerns the whole system.
std::string missingWords(Missing what, int32_t cpu) {
  const std::string n = std::to_string(cpu);
  switch (what) {
    case Missing::kPossible: return "the kernel's possible list (" + kCpuRoot + "possible)";
    case Missing::kFrequencyList:
      return "a frequency list for CPU " + n +
             ": no CPU of its policy has scaling_available_frequencies or "
             "cpufreq/stats/time_in_state";
    case Missing::kTreeEntry: return "a device-tree entry for CPU " + n;
    case Missing::kOwnPart:
      return "a part of CPU " + n + "'s own: the kernel prints one shared block for every CPU";
    case Missing::kPartInOwnBlock:
      return "a part in CPU " + n + "'s own block: the library took it from a later CPU's block";
    case Missing::kCpuPart: return "a CPU part for CPU " + n + " in /proc/cpuinfo";
  }
  return "";
}

// Tells a file that is present but unusable from one that is absent, which missingWords covers
// with kTreeEntry.
std::string foreignCompatibleMissing(const std::string& path) {
  return "a device-tree string the library can read: " + shortPath(path) +
         " exists, names no Cortex-A number, and is the device's own";
}
