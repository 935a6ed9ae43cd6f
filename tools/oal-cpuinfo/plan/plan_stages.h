// SPDX-License-Identifier: Apache-2.0
// The plan's stages, one file each beside the loop in plan.cpp: what a failure of the query's
// topology, operating-point or capacity stage, or a file the domain's policy refuses, leads to;
// and the helpers they share.
#ifndef TOOLS_OAL_CPUINFO_PLAN_PLAN_STAGES_H_
#define TOOLS_OAL_CPUINFO_PLAN_PLAN_STAGES_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "facts/cluster_core.h"
#include "facts/report.h"
#include "plan/plan_step.h"

struct KitFolder;

// What one failure leads to: files that remove it, the blocker it is without them, or both
// (files that remove it only by an assumption, or by standing in for a file the device has).
struct Next {
  std::optional<Fix> fix;
  std::optional<Blocker> blocker;
};

Next fixed(Fix fix);
Next blocked(Blocker blocker);
// The blocker carries the assumption and the files that would remove it.
Next assumed(Fix fix, Blocker blocker);

// Only an assumption, or a file that stands in for the device's own, needs --assume.
bool needsAssume(const Fix& fix);

Blocker blockedBy(Blocker::Kind kind, const Failure& failure);
AddedFile kernelFile(const std::string& path, const std::string& content, const std::string& from);
AddedFile assumedFile(const std::string& path, const std::string& content, const std::string& from,
                      const std::string& assumption);

std::string cpuDir(int32_t cpu);
bool contains(const std::vector<int32_t>& list, int32_t cpu);
// A device file's bytes; nullopt where it cannot be read.
std::optional<std::string> deviceFile(const std::string& root, const std::string& path);
bool deviceHas(const std::string& root, const std::string& path);
// "0 1 2 3", as the cpufreq lists spell them.
std::string listText(const std::vector<int32_t>& cpus);
// Online by the kernel's online list; every CPU is where there is none.
bool isOnline(const Report& report, int32_t cpu);

// The cputopo nodes from the kernel's own topology and cpufreq lists (plan_topology.cpp).
Next topologyStep(const Failure& failure, const std::string& root);
// A missing frequency list or affected_cpus, or one that leaves the first CPU out
// (plan_opp.cpp).
Next operatingPointStep(const Failure& failure, const std::string& root, const Report& report);
// A cluster with no model: a device-tree compatible string (plan_capacity.cpp).
Next capacityStep(const Failure& failure, const std::string& root, const Report& report,
                  const Layout& layout);
// The file the domain's policy refuses that decides the failure, with whether it is the failing
// file; and the kit's copy of its captured content in folder, null for none (plan_selinux.cpp).
std::pair<const FileFact*, bool> refusedFile(const Report& report, const Failure& failure);
Next capturedCopy(Blocker b, const std::string& root, const Report& report, const FileFact& file,
                  const KitFolder* folder);

#endif  // TOOLS_OAL_CPUINFO_PLAN_PLAN_STAGES_H_
