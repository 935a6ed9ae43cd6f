// SPDX-License-Identifier: Apache-2.0
// What a plan's step adds and why, and what blocks the query where no step helps.
#ifndef TOOLS_OAL_CPUINFO_PLAN_PLAN_STEP_H_
#define TOOLS_OAL_CPUINFO_PLAN_PLAN_STEP_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "facts/clusters.h"
#include "facts/report.h"
#include "plan/plan_evidence.h"

struct AddedFile {
  std::string path;  // device path
  std::string content;
  std::string from;  // the files the content came from, as a sentence
  // "kernel": the same fact, taken from the kernel's other files; "assumption": a stand-in
  // that the assumption sentence states.
  std::string basis = "kernel";
  std::string assumption{};
  bool replaces = false;  // the device has a file at path, and this one stands in for it
  // The label it carries in the overlay when not the policy's genfs rules' (a copy in the kit's
  // folder carries that folder's); "" for none known.
  std::optional<std::string> label{};
  // A stand-in model: the evidence that placed it (cpu_capacity, dmips, layout, class,
  // frequency).
  std::optional<std::string> rank_from{};
};

// What one step adds, and why that content.
struct Fix {
  // kCapturedCopy: the captured content of a file the domain's policy refuses, in the kit.
  enum class Kind {
    kTopology,
    kFrequencies,
    kAffected,
    kCompatible,
    kCapturedCopy
  } kind = Kind::kTopology;
  std::vector<AddedFile> add;
  DerivedClusters clusters;              // kTopology
  std::vector<int32_t> uncounted;        // kTopology: CPUs past 15, which nr_cpus does not count
  int32_t cpu = 0;                       // the cluster's first CPU
  std::string core;                      // kCompatible: "Cortex-A510", or "" for a stand-in number
  int32_t model = -1;                    // kCompatible: the number the file gives
  std::string assumption;                // what the step assumes; "" when it assumes nothing
  std::optional<std::string> rank_from;  // kCompatible: a stand-in's evidence
};

struct PlanStep {
  Report before;    // the library on the overlay before the step
  Failure failure;  // its failure, which the step removes
  Fix fix;
};

struct Blocker {
  enum class Kind {
    kFailure,          // the failure as the library reports it: no added file removes it
    kCpuOffline,       // the cluster's first CPU is offline
    kTooManyClusters,  // more clusters than the record holds
    kCpusUnplaced,     // no CPU has a topology or cpufreq list of its own
    kNoKernelSource,   // nothing the kernel publishes gives the missing input
    kPartNotNameable,  // a part no kernel file can name as a Cortex-A number
    kDomainDenied,     // the domain's policy refuses the deciding file
    kRankInverted,     // no model gives the order the evidence gives
    kRankUnknown,      // nothing orders a cluster that needs a stand-in
    kNotArm64,         // the phone runs no arm64 code, so the library cannot load
  } kind = Kind::kFailure;
  Failure failure;
  int32_t cpu = -1;
  std::vector<int32_t> cpus;
  std::optional<std::string> online;
  size_t clusters = 0;
  std::string missing;  // kNoKernelSource: what the kernel does not give
  std::optional<uint32_t> implementer, part;
  std::optional<int32_t> cluster;
  // The assumption that would remove it, and the files it would add.
  std::optional<std::string> assumption;
  std::vector<AddedFile> would_add;
  Report at;  // the library's run that met it
  // kDomainDenied: the domain, the file its policy refuses, and the rule or fix that would let it.
  std::string domain, refused, allow;
  // kRankInverted and kRankUnknown: the cluster it is placed against, and the evidence between
  // them (a: cluster, b: against).
  int32_t against = -1;
  Evidence evidence;
  // kRankInverted that a stand-in removes: the number of the cores' own name, which would rank
  // the cluster against the evidence.
  int32_t own = -1;
};

#endif  // TOOLS_OAL_CPUINFO_PLAN_PLAN_STEP_H_
