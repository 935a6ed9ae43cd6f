// SPDX-License-Identifier: Apache-2.0
// Node names and compatible strings come from the phone: only those of plain characters reach
// the overlay or KIT.md, so none can end a string, a node or a comment there.
#include "plan/kit_dtso.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>

#include "capture/capture_list.h"
#include "data/parts.h"
#include "facts/paths.h"
#include "files/tree.h"
#include "plan/kit_model.h"
#include "plan/plan.h"

namespace {

constexpr char kCompatibleTable[] = "path_cpu_compatible";

// The characters of a compatible string ("arm,cortex-a57"), the same as a node name's.
bool plainString(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ',' ||
           c == '.' || c == '_' || c == '+' || c == '-';
  });
}

std::string cpuDir(int32_t cpu) { return kCpuRoot + "cpu" + std::to_string(cpu) + "/"; }

std::optional<std::string> treeNode(const std::string& root, int32_t cpu) {
  char target[PATH_MAX];
  const ssize_t n = readlink((root + cpuDir(cpu) + "of_node").c_str(), target, sizeof target);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return std::nullopt;
  return cpuNodeOfLink(std::string(target, static_cast<size_t>(n)));
}

// The kit's string of an entry: its file's first NUL-terminated string.
std::string kitString(const KitEntry& e) {
  return e.file.content.substr(0, e.file.content.find('\0'));
}

// Whether the entry's string is Arm's published name for the CPU's own part, and a fact of the
// kernel's files: never a stand-in, nor the design a semi-custom core is built on.
bool ownName(const Kit& kit, const KitEntry& e) {
  if (e.file.basis != "kernel" || e.file.replaces) return false;
  const auto block = kit.cpuinfo.own.find(e.index);
  if (block == kit.cpuinfo.own.end()) return false;
  const int64_t implementer = block->second[0];
  const int64_t part = block->second[2];
  if (implementer < 0 || part < 0 || implementer > 0xff || part > 0xfff) return false;
  const CoreFacts* facts =
      coreFacts(static_cast<uint32_t>(implementer), static_cast<uint32_t>(part));
  if (facts == nullptr || facts->cortex == 0 || facts->base != 0) return false;
  return kitString(e) == "arm,cortex-a" + std::to_string(facts->cortex);
}

const KitNode* nodeOf(const Kit& kit, int32_t cpu) {
  const auto it = std::find_if(kit.nodes.begin(), kit.nodes.end(),
                               [cpu](const KitNode& n) { return n.cpu == cpu; });
  return it == kit.nodes.end() ? nullptr : &*it;
}

// Whether a CPU gets a fragment: its string is its part's own name and its node is known.
bool fragmentFor(const Kit& kit, const KitEntry& e) {
  const KitNode* node = nodeOf(kit, e.index);
  return e.table == kCompatibleTable && ownName(kit, e) && node != nullptr && node->node &&
         cpuNodeName(*node->node);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

KitNode kitNode(const Plan& plan, const std::string& root, int32_t cpu) {
  KitNode out;
  out.cpu = cpu;
  if (const std::optional<CaptureList>& list = plan.device.capture) {
    for (const auto& [listed, name] : list->nodes) {
      if (listed == cpu) out.node = name;
    }
  } else {
    out.node = treeNode(root, cpu);
  }
  if (!out.node) return out;
  const TreeRead read = readTreeFile(root, cpuDir(cpu) + "of_node/compatible");
  if (!read.ok) return out;
  size_t start = 0;
  while (start < read.bytes.size()) {
    size_t end = read.bytes.find('\0', start);
    if (end == std::string::npos) end = read.bytes.size();
    const std::string text = read.bytes.substr(start, end - start);
    if (plainString(text)) {
      out.seen.push_back(text);
    } else {
      ++out.dropped;
    }
    start = end + 1;
  }
  return out;
}

std::string kitDtso(const Kit& kit) {
  std::string fragments;
  for (const KitEntry& e : kit.entries) {
    if (!fragmentFor(kit, e)) continue;
    const KitNode& node = *nodeOf(kit, e.index);
    std::string list = quoted(kitString(e));
    for (const std::string& s : node.seen) {
      if (s != kitString(e) && plainString(s)) list += ", " + quoted(s);
    }
    fragments += "\n// CPU " + std::to_string(e.index) + "\n";
    fragments += "&{/cpus/" + *node.node + "} {\n\tcompatible = " + list + ";\n};\n";
  }
  if (fragments.empty()) return "";
  return "/dts-v1/;\n/plugin/;\n\n// Made by oal-cpuinfo plan --write-kit from " +
         kitMadeFrom(kit) + ".\n" + fragments;
}

std::string kitDtsoReadme(const Kit& kit) {
  std::string cpus;
  bool any = false;
  for (const KitEntry& e : kit.entries) {
    if (e.table != kCompatibleTable) continue;
    const KitNode* node = nodeOf(kit, e.index);
    cpus += "- CPU " + std::to_string(e.index) + ": ";
    if (!ownName(kit, e)) {
      cpus += "no fragment: the kit's `" + kitString(e) +
              "` is not Arm's published name for this CPU's own part, and a device tree would "
              "pass it off as a fact.\n";
    } else if (node == nullptr || !node->node || !cpuNodeName(*node->node)) {
      cpus +=
          "no fragment: its node is unknown (the capture records no of_node link to a node "
          "directly below /cpus for it).\n";
    } else {
      any = true;
      cpus += "`&{/cpus/" + *node->node + "}` gets `" + kitString(e) + "` first";
      if (!node->seen.empty()) {
        cpus += ", then the " + std::to_string(node->seen.size()) +
                " string(s) the capture saw in its compatible";
      }
      if (node->dropped > 0) {
        cpus += "; " + std::to_string(node->dropped) +
                " string(s) of the node that are not plain are left out";
      }
      cpus += ".\n";
    }
  }
  if (cpus.empty()) return "";
  std::string md = "## The other road: the device tree\n\n";
  md +=
      "The library reads `cpuN/of_node/compatible` too, so a device tree that names the core "
      "gives it the same fact with no kit entry. ";
  md += any ? "`" + kKitDtso +
                  "` is that as an overlay: one fragment per CPU below, its node's compatible "
                  "list with the kit's string first.\n\n"
            : "No CPU below gets a fragment, so the kit holds no `" + kKitDtso + "`.\n\n";
  md += cpus;
  md +=
      "\nThe road needs:\n\n"
      "- a kernel that links `of_node` for CPU devices (`/sys/devices/system/cpu/cpuN/of_node`);\n"
      "- a bootloader that applies DTBOs (the dtbo partition), or a DTB rebuilt with the "
      "fragments merged in;\n"
      "- the overlay built: `dtc -@ -I dts -O dtb -o oal-kit.dtbo " +
      kKitDtso +
      "`, and tried on the phone's DTB: `fdtoverlay -i base.dtb -o out.dtb oal-kit.dtbo`.\n\n";
  return md;
}
