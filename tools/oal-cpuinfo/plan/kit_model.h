// SPDX-License-Identifier: Apache-2.0
// What a kit holds, as the files written from it (kit.c, kit.json, KIT.md, Android.bp, the
// device-tree overlay and the guard) all read it.
#ifndef TOOLS_OAL_CPUINFO_PLAN_KIT_MODEL_H_
#define TOOLS_OAL_CPUINFO_PLAN_KIT_MODEL_H_

#include <stdint.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plan/plan.h"

inline const std::string kKitSchema = "oal-cpuinfo-kit/1";

// One path entry the kit points at one of its files.
struct KitEntry {
  std::string table;   // the exported variable: "path_nr_clusters"
  int32_t index = 0;   // row-major in the oppidx table
  bool single = true;  // a table of one entry: assigned without an index
  AddedFile file;      // file.path is the kernel path
};

// A CPU the kit names a device-tree string for, and what the device's tree says of it.
struct KitNode {
  int32_t cpu = 0;
  std::optional<std::string> node;  // below /cpus ("cpu@100"); null when unknown
  std::vector<std::string> seen;    // the node's compatible strings, each plain
  int32_t dropped = 0;              // the node's strings that were not plain, left out
};

// implementer, variant, part, revision; -1 where the block has no such line or no number.
using CpuBlock = std::array<int64_t, 4>;

// The CPU facts of a /proc/cpuinfo, as the kit's guard compares them.
struct CpuinfoView {
  std::map<int32_t, CpuBlock> own;  // CPUs listed with a block of their own
  std::optional<CpuBlock> shared;   // old kernels: every processor line, then one block
  std::optional<std::string> hardware;
};

struct Kit {
  std::string install_dir;
  std::string name;  // begins every module name
  std::vector<KitEntry> entries;
  std::string root;                         // the tree plan ran on, as given; "" for this machine
  std::optional<std::string> source, time;  // of the capture, when the tree is one
  // Per CPU the kit names a device-tree string for: its node, if known, and what it holds.
  std::vector<KitNode> nodes;
  CpuinfoView cpuinfo;  // the capture's /proc/cpuinfo
};

// Where the kit came from, for the generated files' comments.
std::string kitMadeFrom(const Kit& kit);

// The C name of an entry: "path_cpuinfo", "path_cpu_compatible[7]",
// "path_cpu_freq_oppidx_table[0][1]".
std::string entryText(const KitEntry& e);

#endif  // TOOLS_OAL_CPUINFO_PLAN_KIT_MODEL_H_
