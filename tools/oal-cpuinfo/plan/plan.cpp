// SPDX-License-Identifier: Apache-2.0
// One step at a time: the library runs on the overlay, and its failure says which input is
// missing; the kernel's own files, read from the device, give it, or nothing can. Each stage's
// steps are in a file of its own (plan_stages.h); the loop and what they share are here.
#include "plan/plan.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "capture/capture_archive.h"
#include "capture/capture_list.h"
#include "facts/kernel.h"
#include "facts/paths.h"
#include "files/folder.h"
#include "files/tree.h"
#include "plan/plan_capacity.h"
#include "plan/plan_stages.h"
#include "selinux/labels.h"
#include "selinux/selinux.h"

std::string cpuDir(int32_t cpu) { return kCpuRoot + "cpu" + std::to_string(cpu) + "/"; }

bool contains(const std::vector<int32_t>& list, int32_t cpu) {
  return std::find(list.begin(), list.end(), cpu) != list.end();
}

std::optional<std::string> deviceFile(const std::string& root, const std::string& path) {
  const TreeRead read = readTreeFile(root, path);
  if (!read.ok) return std::nullopt;
  return read.bytes;
}

bool deviceHas(const std::string& root, const std::string& path) {
  const TreeKind kind = inspectPath(root, path).kind;
  return kind != TreeKind::kMissing;
}

std::string listText(const std::vector<int32_t>& cpus) {
  std::string out;
  for (int32_t cpu : cpus) out += (out.empty() ? "" : " ") + std::to_string(cpu);
  return out;
}

bool isOnline(const Report& report, int32_t cpu) {
  const std::optional<std::string>& online = report.kernel.online;
  return !online || contains(parseCpuList(*online), cpu);
}

Blocker blockedBy(Blocker::Kind kind, const Failure& failure) {
  Blocker b;
  b.kind = kind;
  b.failure = failure;
  b.cluster = failure.cluster;
  return b;
}

AddedFile kernelFile(const std::string& path, const std::string& content, const std::string& from) {
  return {path, content, from};
}

AddedFile assumedFile(const std::string& path, const std::string& content, const std::string& from,
                      const std::string& assumption) {
  return {path, content, from, "assumption", assumption};
}

Next fixed(Fix fix) { return {std::move(fix), std::nullopt}; }
Next blocked(Blocker blocker) { return {std::nullopt, std::move(blocker)}; }
Next assumed(Fix fix, Blocker blocker) {
  blocker.assumption = fix.assumption;
  blocker.would_add = fix.add;
  return {std::move(fix), std::move(blocker)};
}

bool needsAssume(const Fix& fix) {
  if (!fix.assumption.empty()) return true;
  return std::any_of(fix.add.begin(), fix.add.end(),
                     [](const AddedFile& f) { return f.replaces || f.basis == "assumption"; });
}

namespace {

// Steps and blockers together: a few for each of the 4 clusters at each stage, with room to spare.
constexpr int kMostSteps = 32;

Next stageStep(const Failure& failure, const std::string& root, const Report& report,
               const Layout& layout) {
  switch (failure.stage) {
    case Stage::kTopology: return topologyStep(failure, root);
    case Stage::kOperatingPoints: return operatingPointStep(failure, root, report);
    case Stage::kCapacity: return capacityStep(failure, root, report, layout);
  }
  return blocked(blockedBy(Blocker::Kind::kFailure, failure));
}

Next nextStep(const Report& report, const std::string& root, const PlanOptions& options) {
  const KitFolder* folder = options.kit_folder ? &*options.kit_folder : nullptr;
  const Failure& failure = *report.failure;
  const auto [refused, failing] = refusedFile(report, failure);
  // Past a refused file that did not fail itself, the kernel's other files may still give
  // what the stage lacks: that fact goes before any copy, and before any other assumption.
  if (!failing) {
    Next next = stageStep(failure, root, report, options.layout);
    if (refused == nullptr || (next.fix && !needsAssume(*next.fix))) return next;
  }
  Blocker b = blockedBy(Blocker::Kind::kDomainDenied, failure);
  b.domain = *report.domain;
  b.refused = refused->path;
  b.allow = refused->label_advice.empty() ? refused->allow : refused->label_advice;
  return capturedCopy(b, root, report, *refused, folder);
}

bool sameFailure(const Failure& a, const Failure& b) {
  return a.stage == b.stage && a.cause == b.cause && a.cluster == b.cluster && a.entry == b.entry;
}

// A file the overlay holds only while the plan looks further, and what it held before.
struct Probe {
  std::string path;
  std::optional<std::string> before;
  std::vector<std::string> made;  // the folders its writing made, the deepest first
};

// Writes a fix that is not taken into the overlay for a while. False, with the device path that
// could not be written and why, when one cannot be.
bool standIn(const std::string& overlay, const Fix& fix, std::vector<Probe>& probes,
             std::string& why) {
  for (const AddedFile& f : fix.add) {
    const bool first = std::none_of(probes.begin(), probes.end(),
                                    [&](const Probe& p) { return p.path == f.path; });
    if (first) {
      Probe p{f.path, deviceFile(overlay, f.path), {}};
      for (std::string dir = f.path.substr(0, f.path.rfind('/'));
           !dir.empty() && inspectPath(overlay, dir).kind == TreeKind::kMissing;
           dir = dir.substr(0, dir.rfind('/'))) {
        p.made.push_back(dir);
      }
      probes.push_back(std::move(p));
    }
    if (!writeWhole(overlay + f.path, f.content)) {
      why = f.path + ": " + strerror(errno);
      return false;
    }
  }
  return true;
}

// Puts back what the probes' files replaced, the last first. False, with the first device path
// that could not be put back and why; the others are still put back.
bool restore(const std::string& overlay, const std::vector<Probe>& probes, std::string& why) {
  why.clear();
  auto failed = [&](const std::string& path) {
    if (why.empty()) why = path + ": " + strerror(errno);
  };
  for (auto p = probes.rbegin(); p != probes.rend(); ++p) {
    if (p->before) {
      if (!writeWhole(overlay + p->path, *p->before)) failed(p->path);
      continue;
    }
    // A stand-in that was never written leaves nothing to remove.
    if (remove((overlay + p->path).c_str()) != 0 && errno != ENOENT) failed(p->path);
    // A folder that another file still needs is not empty, and stays.
    for (const std::string& dir : p->made) {
      if (rmdir((overlay + dir).c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST &&
          errno != ENOENT) {
        failed(dir);
      }
    }
  }
  return why.empty();
}

// An added file into the overlay, with the label it carries where it is not the genfs rules'.
bool writeAdded(const std::string& overlay, const AddedFile& f) {
  return writeWhole(overlay + f.path, f.content) &&
         (!f.label || setOverlayLabel(overlay, f.path, *f.label));
}

// A step's files written into the overlay: "" or the device path that could not be, and why.
std::string writeStep(const std::string& overlay, const Fix& fix) {
  for (const AddedFile& f : fix.add) {
    if (!writeAdded(overlay, f)) return f.path + ": " + strerror(errno);
  }
  return "";
}

bool isMet(const std::vector<Failure>& met, const Failure& f) {
  return std::any_of(met.begin(), met.end(), [&](const Failure& m) { return sameFailure(m, f); });
}

// Whether now's failure has more to tell. Past an operating-point blocker met before that no
// probe removes, the capacity stage is run on the record it left, and now becomes that.
bool lookFurther(Report& now, const std::vector<Failure>& met, const LaterStagesAt& later,
                 const std::string& overlay) {
  if (isMet(met, *now.failure) && now.failure->stage == Stage::kOperatingPoints && later) {
    now = later(overlay, now);
    if (now.result == 0 || !now.failure) return false;
  }
  return !isMet(met, *now.failure);
}

}  // namespace

std::string copyDeviceFiles(const std::string& root, const std::string& overlay) {
  std::vector<std::string> paths = allPaths();
  // The SELinux facts and the policy travel, so the overlay can be asked as a domain.
  for (const std::string& path : selinuxFactPaths()) paths.push_back(path);
  for (const std::string& path : paths) {
    const TreeRead read = readTreeFile(root, path, capOf(path));
    // A folder is what the library met: a file that opens and reads nothing.
    const bool written = read.ok          ? writeWhole(overlay + path, read.bytes)
                         : read.directory ? makeDirs(overlay + path)
                                          : true;
    if (!written) return path + ": " + strerror(errno);
  }
  // The overlay is the plan's work, not the phone's: its CAPTURE says so.
  if (std::optional<CaptureList> list = readCaptureList(root)) {
    list->source = "plan overlay of " + list->source;
    if (!writeWhole(overlay + "/CAPTURE", formatCaptureList(*list))) {
      return std::string("/CAPTURE: ") + strerror(errno);
    }
  }
  return "";
}

namespace {

// The steps and blockers, one failure at a time, into plan, with the stand-ins written meanwhile
// in probes. False after a file that could not be written, which plan.write_error names.
bool walk(Plan& plan, const std::string& root, const std::string& overlay, const ExplainAt& explain,
          const PlanOptions& options, std::vector<Probe>& probes) {
  std::vector<Failure> met;  // the failures of the blockers recorded
  auto block = [&](Blocker b, const Report& at) {
    b.at = at;
    met.push_back(b.failure);
    plan.blockers.push_back(std::move(b));
  };
  Report now = explain(overlay);
  for (int k = 0; k < kMostSteps && now.result != 0 && now.failure; ++k) {
    if (!lookFurther(now, met, options.later, overlay)) break;
    Next next = nextStep(now, root, options);
    const Failure failure = *now.failure;
    if (next.fix && (options.assume || !needsAssume(*next.fix))) {
      PlanStep step{now, failure, std::move(*next.fix)};
      plan.write_error = writeStep(overlay, step.fix);
      if (!plan.write_error.empty()) return false;
      const bool added = !step.fix.add.empty();
      plan.steps.push_back(std::move(step));
      now = explain(overlay);
      // A step that changed nothing the library sees would repeat for ever.
      if (!added || (now.failure && sameFailure(*now.failure, failure))) {
        block(blockedBy(Blocker::Kind::kFailure, failure), now);
      }
      continue;
    }
    block(next.blocker ? std::move(*next.blocker) : blockedBy(Blocker::Kind::kFailure, failure),
          now);
    // Without the assumption, its files stand in only while the plan looks further.
    if (next.fix) {
      if (!standIn(overlay, *next.fix, probes, plan.write_error)) return false;
      now = explain(overlay);
    }
  }
  return true;
}

}  // namespace

Plan makePlan(const std::string& root, const std::string& overlay, const ExplainAt& explain,
              const PlanOptions& options) {
  Plan plan;
  plan.kit_folder = options.kit_folder;
  plan.device = explain(root);
  plan.write_error = copyDeviceFiles(root, overlay);
  if (!plan.write_error.empty()) return plan;
  std::vector<Probe> probes;
  if (!walk(plan, root, overlay, explain, options, probes)) {
    std::string ignored;  // the first failure is the one to report
    restore(overlay, probes, ignored);
    return plan;
  }
  if (!restore(overlay, probes, plan.write_error)) return plan;
  plan.final = explain(overlay);
  if (plan.final.result != 0 && plan.blockers.empty() && plan.final.failure) {
    Blocker b = blockedBy(Blocker::Kind::kFailure, *plan.final.failure);
    b.at = plan.final;
    plan.blockers.push_back(std::move(b));
  }
  // A working query whose ranks go against the evidence inverts the codec's order: the
  // library's own models decide those, and no kit file changes them.
  for (const Inversion& inversion : rankInversions(plan.final, root, options.layout)) {
    Blocker b;
    b.kind = Blocker::Kind::kRankInverted;
    b.failure.stage = Stage::kCapacity;
    b.failure.cause = Cause::kNoCoreModel;
    b.failure.cluster = inversion.a;
    b.cluster = inversion.a;
    b.against = inversion.b;
    b.evidence = inversion.evidence;
    b.cpus = cpusOf(plan.final.record.cpumask[inversion.a]);
    b.at = plan.final;
    plan.blockers.push_back(std::move(b));
  }
  // Whatever the files say, a library that cannot load comes first.
  if (plan.device.arm64.ok == false) {
    Blocker b;
    b.kind = Blocker::Kind::kNotArm64;
    b.at = plan.device;
    plan.blockers.insert(plan.blockers.begin(), std::move(b));
  }
  return plan;
}
