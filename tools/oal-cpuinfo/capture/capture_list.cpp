// SPDX-License-Identifier: Apache-2.0
#include "capture/capture_list.h"

#include <stdio.h>

#include <algorithm>

#include "files/tree.h"

namespace {

constexpr char kTitle[] = "# oal-cpuinfo capture";
constexpr char kDevice[] = "device ";
constexpr char kNode[] = "node cpu";

// A phone's value on one line of printable ASCII: a backslash doubled, and every other byte
// outside space to '~' as \xNN, so that no newline or tab in it can make a line of its own.
std::string escaped(const std::string& value) {
  std::string out;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte > 0x7e) {
      char code[5];
      snprintf(code, sizeof code, "\\x%02x", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes escaped() wrote; an escape it never writes stays as it stands.
std::string unescaped(const std::string& text) {
  std::string out;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\\' && k + 1 < text.size() && text[k + 1] == '\\') {
      out += '\\';
      ++k;
    } else if (text[k] == '\\' && k + 3 < text.size() && text[k + 1] == 'x' &&
               hexValue(text[k + 2]) >= 0 && hexValue(text[k + 3]) >= 0) {
      out += static_cast<char>(hexValue(text[k + 2]) * 16 + hexValue(text[k + 3]));
      k += 3;
    } else {
      out += text[k];
    }
  }
  return out;
}

bool nodeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ',' ||
         c == '.' || c == '_' || c == '+' || c == '-';
}

// "node cpuN: NAME": a CPU number of at most four digits and a name cpuNodeName takes.
void parseNode(const std::string& line, CaptureList& list) {
  const size_t colon = line.find(": ");
  const size_t digits = sizeof kNode - 1;
  if (colon == std::string::npos || colon == digits || colon - digits > 4) return;
  int32_t cpu = 0;
  for (size_t k = digits; k < colon; ++k) {
    if (line[k] < '0' || line[k] > '9') return;
    cpu = cpu * 10 + (line[k] - '0');
  }
  const std::string name = line.substr(colon + 2);
  if (cpuNodeName(name)) list.nodes.emplace_back(cpu, name);
}

}  // namespace

bool cpuNodeName(const std::string& name) {
  const size_t at = name.find('@');
  const std::string base = name.substr(0, at);
  if (base.empty() || !std::all_of(base.begin(), base.end(), nodeCharacter)) return false;
  // "." and ".." would name another node in a path made from the name.
  if (base.find_first_not_of('.') == std::string::npos) return false;
  if (at == std::string::npos) return true;
  const std::string unit = name.substr(at + 1);
  return !unit.empty() && std::all_of(unit.begin(), unit.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ',';
  });
}

std::optional<std::string> cpuNodeOfLink(const std::string& target) {
  const std::string base = "devicetree/base/cpus/";
  const size_t at = target.find(base);
  // The base is the whole of a path part: "firmware/devicetree", or the link's start.
  if (at == std::string::npos || (at > 0 && target[at - 1] != '/')) return std::nullopt;
  const std::string name = target.substr(at + base.size());
  if (!cpuNodeName(name)) return std::nullopt;
  return name;
}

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
  for (const auto& [key, value] : list.device) {
    if (!value.empty()) text += kDevice + key + ": " + escaped(value) + "\n";
  }
  for (const auto& [cpu, name] : list.nodes) {
    if (cpuNodeName(name)) text += kNode + std::to_string(cpu) + ": " + name + "\n";
  }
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
    } else if (line.compare(0, sizeof kNode - 1, kNode) == 0) {
      parseNode(line, list);
    } else if (const size_t colon = line.find(": ");
               line.compare(0, sizeof kDevice - 1, kDevice) == 0 && colon != std::string::npos) {
      const std::string key = line.substr(sizeof kDevice - 1, colon - (sizeof kDevice - 1));
      std::string value = unescaped(line.substr(colon + 2));
      if (!value.empty()) list.device.emplace_back(key, std::move(value));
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
