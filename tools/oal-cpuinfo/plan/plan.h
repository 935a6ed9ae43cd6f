// SPDX-License-Identifier: Apache-2.0
// The road from a device to a working query: while the query fails, the files that the kernel's
// own files say would remove the failure, added to an overlay of the device's files, and the
// library run again on it; past what no such file removes, the later stages and clusters still
// looked at, so that every blocker is named. With assumptions allowed, a stated assumption may
// remove a blocker too: docs/bring-up.md, "### --assume: what each assumption costs the codec",
// lists each one and what it costs; their sentences are in print/step_words.h.
#ifndef TOOLS_OAL_CPUINFO_PLAN_PLAN_H_
#define TOOLS_OAL_CPUINFO_PLAN_PLAN_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "facts/clusters.h"
#include "facts/report.h"
#include "plan/plan_capacity.h"
#include "plan/plan_step.h"
#include "selinux/kit_folder.h"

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
