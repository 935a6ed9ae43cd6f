// SPDX-License-Identifier: Apache-2.0
// plan: the road from the device to a working query, on an overlay of its files.
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

#include "capture_archive.h"
#include "commands.h"
#include "explain.h"
#include "folder.h"
#include "kit.h"
#include "output.h"
#include "paths.h"
#include "plan.h"
#include "scoped_paths.h"
#include "tree.h"

namespace {

Report explainAt(const std::string& root) {
  std::unique_ptr<ScopedPaths> rooted;
  if (!root.empty()) rooted = std::make_unique<ScopedPaths>(root);
  return explainDevice(root);
}

void removeTree(const std::string& dir) {
  nftw(
      dir.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

// OVERLAY lists every file the plan added and where its content came from.
std::string overlayList(const Plan& plan) {
  std::string text = "# oal-cpuinfo plan overlay: the device's files, and these added\n";
  for (const PlanStep& step : plan.steps) {
    for (const AddedFile& f : step.fix.add) text += "added\t" + f.path + "\t" + f.from + "\n";
  }
  return text;
}

}  // namespace

int runPlan(const std::string& root, bool json, const std::string& overlayDir,
            const KitRequest& kit) {
  // An archive is replayed from a private copy, which is then the root.
  const ReplayRoot replay(root);
  if (!replay.ok()) return 2;
  const std::string& tree = replay.dir();
  if (!tree.empty() && !rootIsSafe(tree, allPaths())) return 2;
  if (!kit.dir.empty() && !kitRequestTaken(kit, root, overlayDir)) return 2;
  std::string overlay = overlayDir;
  if (!overlay.empty()) {
    std::string why;
    if (!emptyOrAbsent(overlay, why)) {
      fprintf(stderr, "oal-cpuinfo: plan: %s %s\n", overlay.c_str(), why.c_str());
      return 2;
    }
    if (!makeDirs(overlay)) {
      fprintf(stderr, "oal-cpuinfo: plan: cannot make %s\n", overlay.c_str());
      return 2;
    }
  } else {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") +
                          "/oal-cpuinfo-overlay.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      perror("oal-cpuinfo: plan: a temporary folder");
      return 1;
    }
    overlay = pattern;
  }
  const Plan plan = makePlan(tree, overlay, explainAt);
  if (!overlayDir.empty()) writeWhole(overlay + "/OVERLAY", overlayList(plan));
  const bool kitWritten = kit.dir.empty() || writePlanKit(kit, plan, root);
  if (json) {
    printPlanJson(stdout, plan);
  } else {
    printPlanText(stdout, plan, root);
  }
  if (overlayDir.empty()) removeTree(overlay);
  return plan.final.result == 0 && kitWritten ? 0 : 1;
}
