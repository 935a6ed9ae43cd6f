// SPDX-License-Identifier: Apache-2.0
#include "overlay_list.h"

#include <sstream>

#include "tree.h"

std::optional<std::set<std::string>> readOverlayList(const std::string& root) {
  if (root.empty()) return std::nullopt;
  const TreeRead read = readTreeFile(root, "/OVERLAY");
  if (!read.ok) return std::nullopt;
  std::set<std::string> added;
  std::istringstream in(read.bytes);
  // "added TAB PATH TAB FROM" per file; comments start with #.
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("added\t")) continue;
    const size_t end = line.find('\t', 6);
    added.insert(line.substr(6, end == std::string::npos ? end : end - 6));
  }
  return added;
}

void markOverlay(Report& report, const std::string& root) {
  const std::optional<std::set<std::string>> added = readOverlayList(root);
  if (!added) return;
  report.overlay = true;
  for (FileFact& f : report.files) f.added = added->contains(f.path);
}
