// SPDX-License-Identifier: Apache-2.0
#include "selinux/domain.h"

#include <errno.h>

#include <algorithm>
#include <filesystem>

#include "capture/capture.h"
#include "facts/paths.h"
#include "selinux/labels.h"

namespace {

// Where a device path really lies on the phone: a link such as a CPU's of_node leads elsewhere,
// and the captured tree keeps the link.
std::string realDevicePath(const std::string& root, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path top = fs::weakly_canonical(root.empty() ? fs::path("/") : fs::path(root), error);
  if (error) return path;
  const fs::path real = fs::weakly_canonical(fs::path(root + path), error);
  if (error) return path;
  const fs::path inside = real.lexically_relative(top);
  if (inside.empty() || *inside.begin() == "..") return path;
  return "/" + inside.string();
}

// Whether a rule on target is broad (on a filesystem root's type, so it grants every file the
// genfs rules leave there), and for a broad one the narrow fix for the file at path. One rule
// for a file's answer and a denial's.
struct RuleBreadth {
  bool broad = false;
  std::string advice;
};
RuleBreadth ruleBreadth(const Policy& policy, const std::string& domain, const std::string& target,
                        const std::string& path, const std::vector<std::string>& perms,
                        const std::string& root) {
  RuleBreadth out;
  out.broad = policy.isGeneric(typeOf(target));
  if (out.broad) out.advice = labelAdvice(domain, realDevicePath(root, path), perms, policy.mls());
  return out;
}

void answer(FileFact& f, const Policy& policy, const std::string& domain, const std::string& root) {
  if (!f.label) {
    f.allowed_reason = !f.opened && causeOfErrno(f.error) == Cause::kFileMissing
                           ? "the phone lacks the file"
                           : "no label was captured for it";
    return;
  }
  const Policy::Access access = policy.mayOpenAndRead(domain, *f.label);
  f.allowed = access.allowed;
  f.allowed_reason = access.reason;
  f.allow = access.allow;
  if (access.allow.empty()) return;
  const RuleBreadth breadth = ruleBreadth(policy, domain, *f.label, f.path, access.missing, root);
  f.allow_broad = breadth.broad;
  f.label_advice = breadth.advice;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A denial beside the capture's labels of files of its name: the one of its type, else the
// first, is the file its narrow fix is for; with none, the library's first path of that name.
AvcFact avcFact(const AvcDenial& d, const SelinuxFacts& facts, const Policy* policy,
                const std::string& root) {
  AvcFact out;
  out.denial = d;
  out.allow = allowRule(d.scontext, d.tcontext, d.tclass, d.perms);
  const std::string type = typeOf(d.tcontext);
  const std::pair<const std::string, std::string>* same = nullptr;
  const std::pair<const std::string, std::string>* first = nullptr;
  for (const auto& entry : facts.labels) {
    if (baseName(entry.first) != d.name) continue;
    if (first == nullptr) first = &entry;
    if (same == nullptr && typeOf(entry.second) == type) same = &entry;
  }
  std::string path;
  if (same != nullptr) {
    path = same->first;
  } else if (first != nullptr) {
    path = first->first;
    out.note = AvcNote::kLabelDiffers;
    out.note_path = first->first;
    out.note_label = first->second;
  } else {
    out.note = AvcNote::kNoCapturedFile;
    // While a tree is explained the library's entries read below it; the fix is the phone's.
    for (const std::string& p : allPaths()) {
      if (!path.empty() || baseName(p) != d.name) continue;
      path = !root.empty() && p.starts_with(root + "/") ? p.substr(root.size()) : p;
    }
  }
  // The narrow fix is a file's; a denial of another class gets only its breadth.
  if (policy != nullptr) {
    const RuleBreadth breadth = ruleBreadth(*policy, d.scontext, d.tcontext, path, d.perms, root);
    out.allow_broad = breadth.broad;
    if (d.tclass == "file") out.label_advice = breadth.advice;
  }
  return out;
}

// The label a folder below /vendor/etc takes where the capture has none: file_contexts gives it
// to everything below /vendor/etc, whatever /vendor's is.
constexpr const char kConfigsFolder[] = "/vendor/etc";
constexpr const char kConfigsLabel[] = "u:object_r:vendor_configs_file:s0";

constexpr const char kWhereToGetOne[] =
    "give one with --policy FILE: the build's precompiled_sepolicy, or /sys/fs/selinux/policy "
    "from a userdebug phone";

}  // namespace

std::optional<Policy> policyFor(const std::string& tree, const std::string& shown,
                                const std::string& domain, const std::string& given,
                                std::string& message) {
  std::string why;
  std::optional<Policy> policy;
  if (!given.empty()) {
    policy = readPolicyFile(given, why);
    if (!policy) {
      message = "--policy " + given + ": cannot tell: " + why;
      return std::nullopt;
    }
  } else if (!domain.empty()) {
    const std::optional<SelinuxFacts> facts = readSelinuxFacts(tree);
    if (facts && facts->policy == "captured") policy = readPolicy(tree, why);
    const std::string where = shown.empty() ? "/" : shown;
    if (!policy && !why.empty()) {
      message = "--domain " + domain + ": cannot tell: the policy in " + where +
                " cannot be read (" + why + "); " + kWhereToGetOne;
    } else if (!policy) {
      message = "--domain " + domain + ": " + where + " holds no readable policy (" +
                (facts ? facts->policy : std::string("no SELinux facts")) + "); " + kWhereToGetOne;
    }
    if (!policy) return std::nullopt;
  }
  if (!domain.empty() && !policy->hasDomain(domain)) {
    message = "--domain " + domain + ": the " + (given.empty() ? "captured" : "given") +
              " policy has no such domain";
    return std::nullopt;
  }
  return policy;
}

void addDomainView(Report& report, const SelinuxFacts& facts, const Policy* policy,
                   const std::optional<std::string>& domain, const std::string& root) {
  report.selinux = facts;
  report.domain = domain;
  report.avc.clear();
  for (const AvcDenial& d : libraryDenials(facts))
    report.avc.push_back(avcFact(d, facts, policy, root));
  for (FileFact& f : report.files) {
    const auto label = facts.labels.find(f.path);
    if (label != facts.labels.end()) f.label = label->second;
    if (policy != nullptr && domain) answer(f, *policy, *domain, root);
  }
}

std::set<std::string> refusedTo(const SelinuxFacts& facts, const Policy& policy,
                                const std::string& domain) {
  std::set<std::string> out;
  for (const auto& [path, label] : facts.labels) {
    const std::optional<bool> allowed = policy.mayOpenAndRead(domain, label).allowed;
    if (allowed && !*allowed) out.insert(path);
  }
  return out;
}

DomainRun domainRun(const std::string& domain, Report run, const Report& adb) {
  DomainRun out;
  out.domain = domain;
  for (const FileFact& f : run.files) {
    const bool missing = !f.opened && causeOfErrno(f.error) == Cause::kFileMissing;
    // Refused although the policy allows it: adb could not read it at capture.
    const bool uncopied = f.allowed == true && !f.opened && f.error == EACCES;
    if ((uncopied || (!f.allowed && !missing)) &&
        std::find(out.uncertain.begin(), out.uncertain.end(), f.path) == out.uncertain.end()) {
      out.uncertain.push_back(f.path);
    }
  }
  for (const FileFact& f : adb.files) {
    if (f.opened && f.allowed == false &&
        std::find(out.refused.begin(), out.refused.end(), f.path) == out.refused.end()) {
      out.refused.push_back(f.path);
    }
  }
  out.report = std::move(run);
  return out;
}

bool labelAddedFiles(const std::string& overlay, const std::vector<std::string>& added,
                     const Policy& policy) {
  LabelList labels = readLabels(overlay).value_or(LabelList{});
  bool changed = false;
  for (const std::string& path : added) {
    // A file the device has keeps the label the phone gave it.
    const bool labelled = std::any_of(labels.begin(), labels.end(),
                                      [&](const auto& entry) { return entry.first == path; });
    if (labelled) continue;
    const std::string label = policy.genfsLabel(path);
    if (label.empty()) continue;
    labels.emplace_back(path, label);
    changed = true;
  }
  return !changed || writeLabels(overlay, labels);
}

std::vector<AvcDenial> libraryDenials(const SelinuxFacts& facts) {
  std::vector<AvcDenial> out;
  const std::vector<std::string> paths = allPaths();
  for (const AvcDenial& d : facts.avc) {
    if (avcConcerning(d, paths)) out.push_back(d);
  }
  return out;
}

KitFolder kitFolderAccess(const SelinuxFacts& facts, const Policy& policy,
                          const std::string& domain, const std::string& dir) {
  KitFolder k;
  k.domain = domain;
  k.dir = dir;
  const auto asked = std::find(kInstallFolders.begin(), kInstallFolders.end(), dir);
  if (asked == kInstallFolders.end()) {
    k.reason = "capture labels only " + kInstallFolders.front() + " and its parents, not " + dir;
    return k;
  }
  const bool labelled = std::any_of(kInstallFolders.begin(), kInstallFolders.end(),
                                    [&](const std::string& f) { return facts.labels.contains(f); });
  if (!labelled) {
    k.reason = "the capture holds no label of " + kInstallFolders.front() + " or its parents";
    return k;
  }
  for (auto folder = asked; folder != kInstallFolders.end() && !k.label; ++folder) {
    const auto label = facts.labels.find(*folder);
    if (label != facts.labels.end()) {
      k.label = label->second;
      k.label_from = *folder == dir ? "the phone's label of " + dir
                                    : "the label of " + *folder + ", as the phone lacks " + dir;
    } else if (*folder == kConfigsFolder) {
      k.label = kConfigsLabel;
      k.label_from = "the label a new folder below /vendor/etc takes, as the phone lacks " + dir;
    }
  }
  // The folders from the top down: a folder's label is the captured one, else what it takes.
  for (auto folder = kInstallFolders.end(); folder != asked;) {
    --folder;
    const auto captured = facts.labels.find(*folder);
    std::string label = captured != facts.labels.end() ? captured->second : "";
    if (label.empty() && *folder == kConfigsFolder) label = kConfigsLabel;
    if (label.empty() && folder == asked && k.label) label = *k.label;
    KitFolder::Search s{*folder, label, std::nullopt, "", "no label was captured for it"};
    if (!label.empty()) {
      const Policy::Access search = policy.maySearch(domain, label);
      s.allowed = search.allowed;
      s.allow = search.allow;
      s.reason = search.reason;
    }
    k.searches.push_back(std::move(s));
  }
  const Policy::Access access = policy.mayOpenAndRead(domain, *k.label);
  k.allowed = access.allowed;
  if (!access.allowed) {
    k.reason = access.reason;
  } else if (!*access.allowed && !access.allow.empty()) {
    k.allow = access.allow;
  }
  return k;
}
