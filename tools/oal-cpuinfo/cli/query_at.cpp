// SPDX-License-Identifier: Apache-2.0
#include "cli/query_at.h"

#include <optional>
#include <set>

#include "capture/capture_archive.h"
#include "facts/explain.h"
#include "facts/paths.h"
#include "scoped_paths.h"
#include "selinux/domain.h"

int atRoot(const std::string& root, const std::function<int(const std::string& tree)>& use) {
  const ReplayRoot replay(root);
  if (!replay.ok()) return 2;
  // Refusals name an archive's places as the archive names them, never its private copy.
  if (!replay.safe(allPaths())) return 2;
  return use(replay.dir());
}

namespace {

// run's Report with the library's tables re-rooted below tree ("" for this machine) meanwhile.
template <typename Run>
Report rootedAt(const std::string& tree, const Run& run) {
  std::optional<ScopedPaths> rooted;
  if (!tree.empty()) rooted.emplace(tree);
  return run();
}

std::set<std::string> refusedAt(const std::string& tree, const Policy& policy,
                                const std::string& domain) {
  return refusedTo(readSelinuxFacts(tree).value_or(SelinuxFacts{}), policy, domain);
}

}  // namespace

Report reportAt(const std::string& tree) {
  return rootedAt(tree, [&] { return explainDevice(tree); });
}

Report laterStagesAt(const std::string& tree, const Report& failed) {
  return rootedAt(tree, [&] { return explainLaterStages(tree, failed); });
}

Report reportAs(const std::string& tree, const Policy& policy, const std::string& domain) {
  return rootedAt(tree, [&] {
    const SelinuxFacts facts = readSelinuxFacts(tree).value_or(SelinuxFacts{});
    Report r = explainDevice(tree, refusedTo(facts, policy, domain));
    addDomainView(r, facts, &policy, domain, tree);
    return r;
  });
}

Report laterStagesAs(const std::string& tree, const Report& failed, const Policy& policy,
                     const std::string& domain) {
  return rootedAt(
      tree, [&] { return explainLaterStages(tree, failed, refusedAt(tree, policy, domain)); });
}
