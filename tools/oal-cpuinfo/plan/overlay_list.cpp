// SPDX-License-Identifier: Apache-2.0
#include "plan/overlay_list.h"

#include <sstream>

#include "files/printable.h"
#include "files/tree.h"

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

namespace {

constexpr char kOf[] = "of\t";

}  // namespace

std::string overlayHeader(const std::string& overlaid) {
  // Escaped, so that no tab or newline of the name breaks the line.
  return std::string("# oal-cpuinfo plan overlay: the device's files, and these added\n") + kOf +
         (overlaid.empty() ? std::string("/") : printable(overlaid)) + "\n";
}

void markOverlay(Report& report, const std::string& root) {
  const std::optional<std::set<std::string>> added = readOverlayList(root);
  if (!added) return;
  report.overlay = true;
  const TreeRead read = readTreeFile(root, "/OVERLAY");
  std::istringstream in(read.bytes);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(kOf)) report.overlay_of = line.substr(sizeof kOf - 1);
  }
  for (FileFact& f : report.files) f.added = added->contains(f.path);
}
