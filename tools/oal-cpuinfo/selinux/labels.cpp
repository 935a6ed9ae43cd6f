// SPDX-License-Identifier: Apache-2.0
// The one reader and writer of SELINUX/labels.
#include "selinux/labels.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "files/folder.h"
#include "files/tree.h"

namespace {

constexpr char kLabelsFile[] = "/SELINUX/labels";

}  // namespace

// A tree's file is outside input of up to kFileCap bytes: a path's last line is found by index,
// not by a search per line.
LabelList parseLabels(const std::string& text) {
  LabelList all;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // A capture through adb may end its lines with \r\n.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    if (tab == 0 || tab == std::string::npos || tab + 1 == line.size()) continue;
    all.emplace_back(line.substr(tab + 1), line.substr(0, tab));
  }
  std::unordered_map<std::string_view, size_t> last;
  for (size_t k = 0; k < all.size(); ++k) last[all[k].first] = k;
  LabelList out;
  for (size_t k = 0; k < all.size(); ++k) {
    if (last.at(all[k].first) == k) out.push_back(all[k]);
  }
  return out;
}

std::optional<LabelList> readLabels(const std::string& root) {
  const TreeRead read = readTreeFile(root, kLabelsFile);
  if (!read.ok) return std::nullopt;
  return parseLabels(read.bytes);
}

void setLabel(LabelList& labels, const std::string& path, const std::string& label) {
  std::erase_if(labels, [&](const auto& entry) { return entry.first == path; });
  if (!label.empty()) labels.emplace_back(path, label);
}

bool writeLabels(const std::string& overlay, const LabelList& labels) {
  std::string text;
  for (const auto& [path, label] : labels)
    text.append(label).append("\t").append(path).append("\n");
  return makeDirs(overlay + "/SELINUX") && writeWhole(overlay + kLabelsFile, text);
}

bool setOverlayLabel(const std::string& overlay, const std::string& path,
                     const std::string& label) {
  LabelList labels = readLabels(overlay).value_or(LabelList{});
  setLabel(labels, path, label);
  return writeLabels(overlay, labels);
}
