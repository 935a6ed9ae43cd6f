// SPDX-License-Identifier: Apache-2.0
// The road from a device to a working query: while the query fails, the files that the kernel's
// own files say would remove the failure, added to an overlay of the device's files, and the
// library run again on it; past what no such file removes, the later stages and clusters still
// looked at, so that every blocker is named. With assumptions allowed, a stated assumption may
// remove a blocker too.
#ifndef TOOLS_OAL_CPUINFO_PLAN_PLAN_H_
#define TOOLS_OAL_CPUINFO_PLAN_PLAN_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "facts/clusters.h"
#include "facts/report.h"
#include "plan/plan_capacity.h"
#include "selinux/kit_folder.h"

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

struct Plan {
  Report device;  // the device as it is
  std::vector<PlanStep> steps;
  // In the order met; empty exactly when final.result is 0 and no rank goes against the evidence.
  std::vector<Blocker> blockers;
  Report final;  // the library on the overlay, after the last step
  // The device path whose overlay file could not be written, and why; the plan stops there.
  std::string write_error;
  std::optional<KitFolder> kit_folder;  // with a domain
};

// Runs the library with its tables re-rooted below a folder.
using ExplainAt = std::function<Report(const std::string& root)>;
// Runs the stages after the one that failed in a Report, on the record it left, below a folder.
using LaterStagesAt = std::function<Report(const std::string& root, const Report& failed)>;

struct PlanOptions {
  bool assume = false;  // let stated assumptions remove blockers
  LaterStagesAt later;  // unset: nothing is looked at past a blocker that no file removes
  // With a domain: a file its policy refuses may be held by the kit, in this folder.
  std::optional<KitFolder> kit_folder{};
  Layout layout{};  // the cores --layout states for CPUs the capture could not see
};

// root: the device ("" for this machine); overlay: an empty folder that the plan fills.
Plan makePlan(const std::string& root, const std::string& overlay, const ExplainAt& explain,
              const PlanOptions& options = {});

// The device's files that the library, explain and plan read, and its CAPTURE, copied below
// overlay. "" or the device path that could not be written, and why.
std::string copyDeviceFiles(const std::string& root, const std::string& overlay);

#endif  // TOOLS_OAL_CPUINFO_PLAN_PLAN_H_
