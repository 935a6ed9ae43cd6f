// SPDX-License-Identifier: Apache-2.0
// The sentences the plan's stages write into its steps and blockers: each assumption a step
// makes, where an added file's content came from, and what the kernel does not give. They take
// plain facts, so the plan needs none of the words that print a whole plan.
#ifndef TOOLS_OAL_CPUINFO_PRINT_STEP_WORDS_H_
#define TOOLS_OAL_CPUINFO_PRINT_STEP_WORDS_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "data/parts.h"
#include "plan/plan_evidence.h"

// The code of a stand-in's evidence: cpu_capacity, dmips, layout, class, frequency.
const char* rankFromCode(RankFrom from);

// The evidence alone: "cpu_capacity 1024 against 862".
std::string evidencePhrase(const Evidence& evidence);

// The evidence between a cluster and the one it is placed against (-1 for none), as a phrase:
// "above the A78 cluster: cpu_capacity 1024 against 862". against_core: that cluster's cores,
// null where they are not known, nullopt where the record has no such cluster.
std::string evidenceWords(const Evidence& evidence, int32_t against,
                          std::optional<const CoreFacts*> against_core);

// A stand-in and what placed it: "stand-in 79 for Cortex-X1, above the A78 cluster: ...". core
// null, and part nullopt, where no capture names the cores; evidence "" for none.
std::string standInWords(int32_t model, const CoreFacts* core, std::optional<uint32_t> part,
                         const std::string& evidence);

// The assumptions, one a step. The topology stage: CPUs that nothing places form one more
// cluster.
std::string unplacedAssumption(const std::vector<int32_t>& unplaced);
// The operating-point stage: cpu runs at the frequencies of a CPU of its cluster; from: where
// the list came from ("CPU 5's cpufreq/scaling_available_frequencies, of ...").
std::string clusterFrequenciesAssumption(int32_t cpu, const std::string& from);
// The cluster has two operating points, mate's cpuinfo bounds; rise: lowest first.
std::string boundsAssumption(int32_t cpu, int32_t mate, bool rise);
std::string noOperatingPointAssumption(int32_t cpu);
// cpu's affected_cpus names the CPUs of its cluster.
std::string clusterAffectedAssumption(int32_t cpu, const std::vector<int32_t>& cluster);
std::string sharedPolicyAssumption(int32_t cpu);
// The kit's affected_cpus in place of the device's own, which leaves cpu out.
std::string affectedStandInAssumption(int32_t cpu, bool online);
// The capacity stage: the cores are those --layout states.
std::string layoutCoresAssumption(const std::vector<int32_t>& cpus, const std::string& core);
// The cores count as the Cortex-A design they are built on; part as hex() spells it, or "?".
std::string baseDesignAssumption(const std::vector<int32_t>& cpus, const std::string& part,
                                 const std::string& core, int32_t model, bool from_layout);
// stand_in: standInWords() of the cluster.
std::string standInAssumption(const std::vector<int32_t>& cpus, const std::string& stand_in);
// The kit's compatible string in place of the device's own, which says said.
std::string compatibleStandInAssumption(const std::string& path, const std::string& said);
// One assumption and another, for a step that makes both; first may be "".
std::string bothAssumptions(const std::string& first, const std::string& then);
// The SELinux stage: the kit's copy of the captured files, in dir, which the domain may read;
// label: dir's, nullopt when that cannot be told, for the reason given.
std::string capturedCopyAssumption(const std::vector<std::string>& paths, const std::string& domain,
                                   const std::string& dir, const std::optional<std::string>& label,
                                   const std::string& reason);

// Where an added file's content came from.
std::string topologyFrom(const std::vector<int32_t>& possible);
// Another CPU's file; of: "of the same cpufreq policy (CPUs 4 5)" or "of the same cluster ...".
std::string mateFileFrom(int32_t mate, const std::string& path, const std::string& of);
std::string statsFrom(const std::string& stats, const std::string& of);
// "of the same cpufreq policy", with its CPUs where given.
std::string samePolicyOf();
std::string samePolicyOf(const std::vector<int32_t>& policy);
std::string sameClusterOf(const std::vector<int32_t>& cluster);
std::string boundsFrom(int32_t mate);
std::string noFrequencyFrom();
std::string policyCpusFrom();
std::string clusterCpusFrom();
// The capacity stage's model number: the vendor's name for the part, the design the core is
// built on, or the order of the evidence. own: ownPartWords().
std::string ownPartWords(int32_t cpu, bool from_layout);
std::string publishedNameFrom(const std::string& vendor, uint32_t implementer,
                              const std::string& part, const std::string& core,
                              const std::string& own);
std::string baseDesignFrom(const std::string& core, const std::string& own);
std::string evidenceOrderFrom(const std::string& evidence);
std::string capturedCopyFrom(const std::string& path, const std::string& domain);

// What the kernel does not give, for a no-kernel-source blocker.
enum class Missing {
  kPossible,        // the possible list
  kFrequencyList,   // a frequency list for cpu
  kTreeEntry,       // a device-tree entry for cpu, past the per-CPU tables
  kOwnPart,         // cpu's own part: one shared /proc/cpuinfo block
  kPartInOwnBlock,  // the library took cpu's part from a later block
  kCpuPart,         // no part for cpu at all
};
std::string missingWords(Missing what, int32_t cpu);
// The device's own compatible string at path names no Cortex-A number.
std::string foreignCompatibleMissing(const std::string& path);

#endif  // TOOLS_OAL_CPUINFO_PRINT_STEP_WORDS_H_
