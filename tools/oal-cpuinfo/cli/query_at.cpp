// SPDX-License-Identifier: Apache-2.0
#include "cli/query_at.h"

#include <memory>

#include "capture/capture_archive.h"
#include "facts/explain.h"
#include "facts/paths.h"
#include "scoped_paths.h"

int atRoot(const std::string& root, const std::function<int(const std::string& tree)>& use) {
  const ReplayRoot replay(root);
  if (!replay.ok()) return 2;
  // Refusals name an archive's places as the archive names them, never its private copy.
  if (!replay.safe(allPaths())) return 2;
  return use(replay.dir());
}

Report reportAt(const std::string& tree) {
  std::unique_ptr<ScopedPaths> rooted;
  if (!tree.empty()) rooted = std::make_unique<ScopedPaths>(tree);
  return explainDevice(tree);
}

Report laterStagesAt(const std::string& tree, const Report& failed) {
  std::unique_ptr<ScopedPaths> rooted;
  if (!tree.empty()) rooted = std::make_unique<ScopedPaths>(tree);
  return explainLaterStages(tree, failed);
}
