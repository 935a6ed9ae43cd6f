// SPDX-License-Identifier: Apache-2.0
// Each stage of the query explained from its events alone: which files it opened, what it took
// from each, and why it failed. Pure functions: no file is read here.
#ifndef TOOLS_OAL_CPUINFO_FACTS_STAGES_H_
#define TOOLS_OAL_CPUINFO_FACTS_STAGES_H_

#include <optional>
#include <vector>

#include "facts/events.h"
#include "facts/paths.h"
#include "facts/report.h"

struct StageFacts {
  std::vector<FileFact> files;
  std::optional<Failure> failure;
};

// The topology stage's events, its result and the record it left. cputopoExists tells whether
// the kernel has the cputopo folder at all.
StageFacts explainTopology(const Events& events, int32_t result, const VCodecCPUInfo& after,
                           const TableSnapshot& tables, bool cputopoExists);

// The operating-point stage: the dump reader's events and result, then (when a dump could not
// be opened) the cpufreq reader's. topology is the record as the topology stage left it.
StageFacts explainOperatingPoints(const Events& dumps, int32_t dumpResult, const Events& scaling,
                                  int32_t scalingResult, const VCodecCPUInfo& topology,
                                  const TableSnapshot& tables);

// The capacity stage: its getProcessor lookups (each ending with its kModel event).
StageFacts explainCapacity(const Events& events, int32_t result, const VCodecCPUInfo& record);

// The events of each getProcessor call, split at its kModel event.
std::vector<Events> splitLookups(const Events& events);

#endif  // TOOLS_OAL_CPUINFO_FACTS_STAGES_H_
