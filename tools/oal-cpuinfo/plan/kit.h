// SPDX-License-Identifier: Apache-2.0
// A plan's kit: the files plan adds, to be installed below a folder of a read-only phone's
// vendor tree, the C that points the library's exported path entries at them, the Android.bp
// that installs them, kit.json (what the kit holds and the record it gives) and KIT.md.
#ifndef TOOLS_OAL_CPUINFO_PLAN_KIT_H_
#define TOOLS_OAL_CPUINFO_PLAN_KIT_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "plan/kit_dtso.h"
#include "plan/kit_guard.h"
#include "plan/plan.h"

inline const std::string kKitSchema = "oal-cpuinfo-kit/1";

// One path entry the kit points at one of its files.
struct KitEntry {
  std::string table;   // the exported variable: "path_nr_clusters"
  int32_t index = 0;   // row-major in the oppidx table
  bool single = true;  // a table of one entry: assigned without an index
  AddedFile file;      // file.path is the kernel path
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

// Why an install folder is refused, "" when it is taken: an absolute path of plain characters
// strictly below a folder that prebuilt_etc installs to.
std::string installDirProblem(const std::string& dir);

// The kit name when none is given: "oal-kit-" and the phone's ro.product.device, each character
// but a letter, digit, _ or - made _, at most 64 in all; "oal-kit" when the phone gave none.
std::string defaultKitName(const DeviceIdentity& device);

// Why a kit name is refused, "" when it is taken: it begins every module name of Android.bp.
std::string kitNameProblem(const std::string& name);

// The kit of a plan: every file its steps add, with each path-table entry that names it.
Kit makeKit(const Plan& plan, const std::string& root, const std::string& installDir,
            const std::string& name);

// Where the kit came from, for the generated files' comments.
std::string kitMadeFrom(const Kit& kit);

// The kit's texts, each as it is written; oal_kit.h and oal_kit.c come from kit_guard.cpp.
std::string kitHeader();
// Whether dir is a kit's folder: it holds kit.json. False for this machine ("").
bool isKitFolder(const std::string& dir);
std::string kitSource(const Kit& kit);
std::string kitBlueprint(const Kit& kit);
// The project's licence text, which the kit's license module names.
std::string kitLicense();
std::string kitJson(const Kit& kit, const Plan& plan);
std::string kitReadme(const Kit& kit, const Plan& plan);

// Writes the kit into dir, which exists and is empty. Returns false when a file cannot be
// written, with why naming it below dir and the system's reason.
bool writeKit(const std::string& dir, const Kit& kit, const Plan& plan, std::string& why);

// plan --write-kit's checks before the plan runs: a kit folder that is new or empty and apart
// from the root and the overlay (neither the same, below, nor above), a taken install folder
// and name. Otherwise prints why and returns false.
bool kitRequestTaken(const KitRequest& request, const std::string& root,
                     const std::string& overlayDir);

// Makes the kit folder and writes the plan's kit into it; false when it cannot.
bool writePlanKit(const KitRequest& request, const Plan& plan, const std::string& root);

// The C name of an entry: "path_cpuinfo", "path_cpu_compatible[7]",
// "path_cpu_freq_oppidx_table[0][1]".
std::string entryText(const KitEntry& e);

#endif  // TOOLS_OAL_CPUINFO_PLAN_KIT_H_
