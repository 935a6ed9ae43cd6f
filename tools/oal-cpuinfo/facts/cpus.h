// SPDX-License-Identifier: Apache-2.0
// What one CPU is, built from the events of one getProcessor call: how far its scan of
// /proc/cpuinfo got, the part it converted, and what the device tree gave.
#ifndef TOOLS_OAL_CPUINFO_FACTS_CPUS_H_
#define TOOLS_OAL_CPUINFO_FACTS_CPUS_H_

#include <set>

#include "facts/events.h"
#include "facts/report.h"

// The library's literal formats, as its scans report them.
inline constexpr char kProcessorFormat[] = "processor : %d";
inline constexpr char kPartFormat[] = "CPU part : %x";
inline constexpr char kCompatibleFormat[] = "arm,cortex-a%d";

// lookup holds one call's events, ending with its kModel event.
CpuFacts cpuFacts(const Events& lookup);

// The CPU numbers that the library's processor-line scans converted.
std::set<int32_t> listedCpus(const Events& events);

#endif  // TOOLS_OAL_CPUINFO_FACTS_CPUS_H_
