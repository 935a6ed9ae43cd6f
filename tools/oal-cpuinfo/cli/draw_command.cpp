// SPDX-License-Identifier: Apache-2.0
// draw: the picture of the record, as the device gives it or once plan's files are added.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "cli/commands.h"
#include "cli/query_at.h"
#include "draw/draw.h"
#include "files/destination.h"
#include "files/folder.h"
#include "files/printable.h"
#include "files/temp_folder.h"
#include "plan/kit.h"
#include "plan/overlay_list.h"
#include "plan/plan.h"
#include "selinux/domain.h"

namespace {

// The final report of plan on tree, and the files it added; nullopt when no temporary folder
// can be made.
std::optional<Report> planned(const std::string& tree, bool assume, std::vector<AddedFile>& added) {
  Plan plan;
  {
    const TempFolder overlay("overlay");
    if (!overlay) {
      perror("oal-cpuinfo: draw: a temporary folder");
      return std::nullopt;
    }
    plan = makePlan(tree, overlay.path(), reportAt, {assume, laterStagesAt});
  }
  for (const PlanStep& step : plan.steps) {
    added.insert(added.end(), step.fix.add.begin(), step.fix.add.end());
  }
  return plan.final;
}

// The picture in its format, into output; false after saying why.
bool writePicture(const Picture& picture, const std::string& output, DrawFormat format) {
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

// Where the picture may go: anywhere but the root itself or a link to nothing. False after
// saying why.
bool pictureTaken(const std::string& output, const std::string& root, DrawFormat format) {
  if (format == DrawFormat::kStdout) return true;
  const std::string problem = destinationProblem(output, root, DestinationKind::kPicture);
  if (problem.empty()) return true;
  fprintf(stderr, "oal-cpuinfo: draw: -o %s %s\n", printable(output).c_str(),
          printable(problem).c_str());
  return false;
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
  if (!pictureTaken(output, root, format)) return 2;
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
    if (!writePicture(picture, output, format)) return 1;
    return report->result == 0 ? 0 : 1;
  });
}
