// SPDX-License-Identifier: Apache-2.0
#include "capture_list.h"

#include "tree.h"

namespace {

constexpr char kTitle[] = "# oal-cpuinfo capture";

}  // namespace

const std::string* CaptureList::statusOf(const std::string& path) const {
  for (const CaptureLine& line : lines) {
    if (line.path == path) return &line.status;
  }
  return nullptr;
}

std::string formatCaptureList(const CaptureList& list) {
  std::string text =
      std::string(kTitle) + "\nsource: " + list.source + "\ntime: " + list.time + "\n";
  if (!list.encoding.empty()) text += "encoding: " + list.encoding + "\n";
  if (!list.hotplug.empty()) text += "hotplug: " + list.hotplug + "\n";
  for (const std::string& name : list.cut) text += "cut: " + name + "\n";
  for (const CaptureLine& line : list.lines) text += line.status + "\t" + line.path + "\n";
  return text;
}

std::optional<CaptureList> parseCaptureList(const std::string& text) {
  if (text.compare(0, sizeof kTitle - 1, kTitle) != 0) return std::nullopt;
  CaptureList list;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) {
      list.lines.push_back({line.substr(0, tab), line.substr(tab + 1)});
    } else if (line.compare(0, 8, "source: ") == 0) {
      list.source = line.substr(8);
    } else if (line.compare(0, 6, "time: ") == 0) {
      list.time = line.substr(6);
    } else if (line.compare(0, 10, "encoding: ") == 0) {
      list.encoding = line.substr(10);
    } else if (line.compare(0, 5, "cut: ") == 0) {
      list.cut.push_back(line.substr(5));
    } else if (line.compare(0, 9, "hotplug: ") == 0) {
      list.hotplug = line.substr(9);
    }
  }
  return list;
}

std::optional<CaptureList> readCaptureList(const std::string& root) {
  if (root.empty()) return std::nullopt;
  const TreeRead read = readTreeFile(root, "/CAPTURE");
  if (!read.ok) return std::nullopt;
  return parseCaptureList(read.bytes);
}
