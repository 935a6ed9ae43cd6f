// SPDX-License-Identifier: Apache-2.0
// The plan's SELinux stage: a file the domain's policy refuses, and the kit's copy of it.
#include <errno.h>

#include <algorithm>

#include "facts/paths.h"
#include "plan/plan.h"
#include "plan/plan_stages.h"
#include "print/step_words.h"

// A file the domain's policy refuses: no file added where the kernel puts it changes that, but
// the kit may hold the captured content in its own folder, by an assumption. Not when adb could
// not read the file either (there is no content), or the policy refuses the kit's folder too.
// The entries of the refused file's table whose captured label is its own come too: the policy
// refuses them alike, and a refused dump of any cluster sends every cluster to cpufreq.
Next capturedCopy(Blocker b, const std::string& root, const Report& report, const FileFact& file,
                  const KitFolder* folder) {
  if (!deviceFile(root, file.path) || folder == nullptr || folder->allowed == false ||
      !report.selinux) {
    return blocked(std::move(b));
  }
  std::vector<std::string> paths = {file.path};
  for (const PathEntry& e : libraryEntries()) {
    if (e.path == nullptr || e.entry.table != file.entry.table || e.path == file.path) continue;
    const auto label = report.selinux->labels.find(e.path);
    if (label != report.selinux->labels.end() && label->second == file.label &&
        std::find(paths.begin(), paths.end(), e.path) == paths.end()) {
      paths.push_back(e.path);
    }
  }
  Fix fix;
  fix.kind = Fix::Kind::kCapturedCopy;
  fix.cpu = b.failure.cpu;
  // adb could not read them either: there is nothing to copy.
  std::erase_if(paths, [&](const std::string& path) { return !deviceFile(root, path); });
  fix.assumption = capturedCopyAssumption(
      paths, b.domain, folder->dir,
      folder->allowed ? std::optional<std::string>(*folder->label) : std::nullopt,
      folder->reason.value_or(""));
  for (const std::string& path : paths) {
    AddedFile copy = assumedFile(path, *deviceFile(root, path), capturedCopyFrom(path, b.domain),
                                 fix.assumption);
    copy.replaces = true;
    copy.label = folder->label.value_or("");
    fix.add.push_back(copy);
  }
  return assumed(std::move(fix), std::move(b));
}

// The file the domain's policy refuses that decides the failure: the failing file itself, else
// one the failing stage could not open (a refused dump sends every cluster to cpufreq); with
// whether it is the failing file.
std::pair<const FileFact*, bool> refusedFile(const Report& report, const Failure& failure) {
  const FileFact* refused = nullptr;
  for (const FileFact& f : report.files) {
    if (!report.domain || f.allowed != false || f.opened) continue;
    if (failure.cause == Cause::kFileDenied && failure.path == f.path) return {&f, true};
    if (refused == nullptr && f.stage == failure.stage && f.error == EACCES) refused = &f;
  }
  return {refused, false};
}
