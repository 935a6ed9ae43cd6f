// SPDX-License-Identifier: Apache-2.0
// plan: the road from the device to a working query, on an overlay of its files.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "capture/capture_archive.h"
#include "cli/commands.h"
#include "cli/query_at.h"
#include "facts/paths.h"
#include "files/destination.h"
#include "files/folder.h"
#include "files/printable.h"
#include "files/temp_folder.h"
#include "files/tree.h"
#include "plan/kit.h"
#include "plan/overlay_list.h"
#include "plan/plan.h"
#include "print/output.h"
#include "print/words.h"
#include "selinux/domain.h"

namespace {

// OVERLAY names the root, and lists every file the plan added and where its content came from.
std::string overlayList(const Plan& plan, const std::string& root) {
  std::string text = overlayHeader(root);
  for (const PlanStep& step : plan.steps) {
    for (const AddedFile& f : step.fix.add) {
      text += (f.replaces ? "replaced\t" : "added\t") + f.path + "\t" + f.from + "\n";
    }
  }
  return text;
}

// The files the plan added carry the label the policy's genfs rules give them: the one given,
// else the overlay's own copy of the device's.
void labelAdded(const Plan& plan, const std::string& overlay, std::optional<Policy> policy) {
  std::vector<std::string> added;
  for (const PlanStep& step : plan.steps) {
    for (const AddedFile& f : step.fix.add) {
      // A copy in the kit's folder carries that folder's label already.
      if (!f.label) added.push_back(f.path);
    }
  }
  if (added.empty()) return;
  std::string why;
  if (!policy) policy = readPolicy(overlay, why);
  if (policy && !labelAddedFiles(overlay, added, *policy)) {
    fprintf(stderr, "oal-cpuinfo: plan: cannot write %s/SELINUX/labels\n",
            printable(overlay).c_str());
  }
}

// A folder the plan fills, made or checked; false after saying why.
bool makeOverlayFolder(const std::string& dir) {
  std::string why;
  if (!emptyOrAbsent(dir, why)) {
    fprintf(stderr, "oal-cpuinfo: plan: %s %s\n", printable(dir).c_str(), why.c_str());
    return false;
  }
  if (!makeDirs(dir)) {
    fprintf(stderr, "oal-cpuinfo: plan: cannot make %s: %s\n", printable(dir).c_str(),
            strerror(errno));
    return false;
  }
  return true;
}

// Every file and folder below dir into an archive named name, written whole or not at all.
bool packFolder(const std::string& dir, const std::string& name, std::string& why) {
  ArchiveWriter writer(name);
  if (!writer.open(why)) return false;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(dir, error);
  const std::filesystem::recursive_directory_iterator end;
  for (; !error && it != end; it.increment(error)) {
    const std::string path = "/" + std::filesystem::relative(it->path(), dir).string();
    const TreeRead read = readTreeFile(dir, path, kPolicyCap);
    if (read.directory && !writer.addFolder(path, why)) return false;
    if (read.ok && !writer.addFile(path, read.bytes, why)) return false;
    if (!read.ok && !read.directory) {
      why = "cannot read " + path;
      return false;
    }
  }
  if (error) {
    why = error.message();
    return false;
  }
  return writer.commit(why);
}

// Where an overlay the user named may not go: onto, below or around the root, or onto an
// archive that exists. False after saying why.
bool overlayTaken(const std::string& overlayDir, const std::string& root, bool toArchive) {
  const std::string clash = destinationProblem(overlayDir, root, DestinationKind::kApart);
  if (!clash.empty()) {
    fprintf(stderr, "oal-cpuinfo: plan: --write-overlay %s %s\n", printable(overlayDir).c_str(),
            printable(clash).c_str());
    return false;
  }
  struct stat st;
  if (toArchive && lstat(overlayDir.c_str(), &st) == 0) {
    fprintf(stderr, "oal-cpuinfo: plan: %s already exists\n", printable(overlayDir).c_str());
    return false;
  }
  return true;
}

// The folder the plan fills: the user's, or without one (or for an archive, packed from it) a
// private one, held in temporary. 0, or the exit status after saying why.
int makeOverlay(const std::string& overlayDir, bool toArchive,
                std::unique_ptr<TempFolder>& temporary, std::string& overlay) {
  if (!toArchive && !overlayDir.empty()) {
    overlay = overlayDir;
    return makeOverlayFolder(overlay) ? 0 : 2;
  }
  temporary = std::make_unique<TempFolder>("overlay");
  overlay = temporary->path();
  if (*temporary) return 0;
  perror("oal-cpuinfo: plan: a temporary folder");
  return 1;
}

// The plan, for the query as the library runs it or, with a domain, as that domain runs it,
// the later stages too.
Plan planAs(const std::string& tree, const std::string& overlay, bool assume,
            const std::string& domain, const std::optional<Policy>& policy, const KitRequest& kit,
            const Layout& layout) {
  if (domain.empty()) return makePlan(tree, overlay, reportAt, {assume, laterStagesAt, {}, layout});
  auto as = [&](const std::string& at) { return reportAs(at, *policy, domain); };
  auto laterAs = [&](const std::string& at, const Report& failed) {
    return laterStagesAs(at, failed, *policy, domain);
  };
  const SelinuxFacts facts = readSelinuxFacts(tree).value_or(SelinuxFacts{});
  return makePlan(
      tree, overlay, as,
      {assume, laterAs, kitFolderAccess(facts, *policy, domain, kit.install_dir), layout});
}

// The overlay the user named, finished: its OVERLAY, the added files' labels, and an archive
// packed from it. False after saying why, naming it as the user knows it.
bool finishOverlay(Plan& plan, const std::string& root, const std::string& overlay,
                   const std::string& overlayDir, bool toArchive, std::optional<Policy> policy) {
  if (plan.write_error.empty() && !overlayDir.empty()) {
    if (!writeWhole(overlay + "/OVERLAY", overlayList(plan, root))) {
      plan.write_error = std::string("/OVERLAY: ") + strerror(errno);
    } else {
      labelAdded(plan, overlay, std::move(policy));
    }
  }
  if (!plan.write_error.empty()) {
    fprintf(stderr, "oal-cpuinfo: plan: cannot write the %s: %s\n",
            overlayDir.empty() ? "temporary overlay" : ("overlay " + overlayDir).c_str(),
            plan.write_error.c_str());
    return false;
  }
  std::string why;
  if (toArchive && !packFolder(overlay, overlayDir, why)) {
    fprintf(stderr, "oal-cpuinfo: plan: cannot write %s: %s\n", printable(overlayDir).c_str(),
            why.c_str());
    return false;
  }
  return true;
}

// What plan asks for, on the tree made ready from root.
struct PlanRequest {
  bool json = false;
  std::string overlay_dir;
  bool assume = false;
  std::string policy_file;
  std::string domain;
  KitRequest kit;
  Layout layout;
};

// The plan on tree, its overlay and kit written; plan's exit status.
int planAt(const std::string& tree, const std::string& root, const PlanRequest& asked) {
  const std::string& overlayDir = asked.overlay_dir;
  const KitRequest& kit = asked.kit;
  if (const std::string conflict = layoutConflict(asked.layout, tree); !conflict.empty()) {
    fprintf(stderr, "oal-cpuinfo: plan: %s\n", printable(conflict).c_str());
    return 2;
  }
  if (!kit.dir.empty() && !kitRequestTaken(kit, root, overlayDir)) return 2;
  std::optional<Policy> policy;
  if (!asked.policy_file.empty() || !asked.domain.empty()) {
    std::string message;
    policy = policyFor(tree, root, asked.domain, asked.policy_file, message);
    if (!policy) {
      fprintf(stderr, "oal-cpuinfo: %s\n", printable(message).c_str());
      return 2;
    }
  }
  const bool toArchive = isArchiveName(overlayDir);
  if (!overlayDir.empty() && !overlayTaken(overlayDir, root, toArchive)) return 2;
  std::unique_ptr<TempFolder> temporary;
  std::string overlay;
  if (const int status = makeOverlay(overlayDir, toArchive, temporary, overlay); status != 0) {
    return status;
  }
  Plan plan = planAs(tree, overlay, asked.assume, asked.domain, policy, kit, asked.layout);
  const bool finished =
      finishOverlay(plan, root, overlay, overlayDir, toArchive, std::move(policy));
  temporary.reset();
  if (!finished) return 1;
  // A kit that cannot load on the phone is no kit.
  const bool loads = plan.device.arm64.ok != false;
  if (!kit.dir.empty() && !loads) {
    fprintf(stderr, "oal-cpuinfo: plan: no kit written into %s: %s\n", printable(kit.dir).c_str(),
            printable(arm64Words(plan.device.arm64)).c_str());
  }
  const bool kitWritten = kit.dir.empty() || (loads && writePlanKit(kit, plan, root));
  if (asked.json) {
    printPlanJson(stdout, plan);
  } else {
    printPlanText(stdout, plan, root);
  }
  return plan.final.result == 0 && plan.blockers.empty() && kitWritten && loads ? 0 : 1;
}

}  // namespace

int runPlan(const std::string& root, bool json, const std::string& overlayDir, bool assume,
            const std::string& policyFile, const std::string& domain, const KitRequest& kit,
            const std::string& layoutText) {
  Layout layout;
  if (const std::string problem = parseLayout(layoutText, layout);
      !layoutText.empty() && !problem.empty()) {
    fprintf(stderr, "oal-cpuinfo: plan: --layout: %s\n", printable(problem).c_str());
    return 2;
  }
  const PlanRequest asked{json, overlayDir, assume, policyFile, domain, kit, layout};
  return atRoot(root, [&](const std::string& tree) { return planAt(tree, root, asked); });
}
