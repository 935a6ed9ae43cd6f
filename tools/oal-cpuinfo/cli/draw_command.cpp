// SPDX-License-Identifier: Apache-2.0
// draw: the picture of the record, as the device gives it or once plan's files are added.
#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/query_at.h"
#include "draw/draw.h"
#include "files/cleanup.h"
#include "files/folder.h"
#include "plan/kit.h"
#include "plan/overlay_list.h"
#include "plan/plan.h"
#include "selinux/domain.h"

namespace {

void removeTree(const std::string& dir) {
  nftw(
      dir.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

// The final report of plan on tree, and the files it added; nullopt when no temporary folder
// can be made.
std::optional<Report> planned(const std::string& tree, bool assume, std::vector<AddedFile>& added) {
  const char* tmp = getenv("TMPDIR");
  std::string overlay =
      std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/oal-cpuinfo-overlay.XXXXXX";
  if (mkdtemp(overlay.data()) == nullptr) {
    perror("oal-cpuinfo: draw: a temporary folder");
    return std::nullopt;
  }
  const RemovedOnSignal guard(overlay);
  const Plan plan = makePlan(tree, overlay, reportAt, {assume, laterStagesAt});
  removeTree(overlay);
  for (const PlanStep& step : plan.steps) {
    added.insert(added.end(), step.fix.add.begin(), step.fix.add.end());
  }
  return plan.final;
}

// The picture in its format, into output; false after saying why.
bool write(const Picture& picture, const std::string& output, DrawFormat format) {
  std::string bytes;
  if (format == DrawFormat::kStdout) {
    fputs(asciiArt(picture).c_str(), stdout);
    return true;
  }
  if (format == DrawFormat::kText) {
    bytes = asciiArt(picture);
  } else {
#ifdef OAL_HAVE_CAIRO
    std::string why;
    if (!drawWithCairo(picture, format, bytes, why)) {
      fprintf(stderr, "oal-cpuinfo: draw: %s: %s\n", output.c_str(), why.c_str());
      return false;
    }
#endif
  }
  // The folder must exist: a picture is not a capture, whose folders the tool makes.
  if (!writeBeside(output, bytes, 0666)) {
    fprintf(stderr, "oal-cpuinfo: draw: cannot write %s: %s\n", output.c_str(), strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

int runDraw(const std::string& root, const std::string& output, DrawFormat format, bool plan,
            bool assume, const std::string& domain, const std::string& policyFile) {
#ifndef OAL_HAVE_CAIRO
  if (format != DrawFormat::kText && format != DrawFormat::kStdout) {
    fprintf(stderr,
            "oal-cpuinfo: draw: -o %s needs cairo, and this oal-cpuinfo is built without it; "
            "-o FILE.txt or -o - draw ASCII art\n",
            output.c_str());
    return 2;
  }
#endif
  return atRoot(root, [&](const std::string& tree) {
    std::optional<SelinuxFacts> facts;
    std::optional<Policy> policy;
    if (!(domain.empty() && policyFile.empty()) &&
        !selinuxView(tree, root, domain, policyFile, facts, policy)) {
      return 2;
    }
    std::vector<AddedFile> added;
    std::optional<Report> report = plan ? planned(tree, assume, added) : reportAt(tree);
    if (!report) return 1;
    if (!plan) {
      markOverlay(*report, tree);
      report->kit = isKitFolder(tree);
    }
    if (facts) {
      addDomainView(*report, *facts, policy ? &*policy : nullptr,
                    domain.empty() ? std::nullopt : std::optional(domain), tree);
    }
    const Picture picture = pictureOf(*report, root, plan ? &added : nullptr);
    if (!write(picture, output, format)) return 1;
    return report->result == 0 ? 0 : 1;
  });
}
