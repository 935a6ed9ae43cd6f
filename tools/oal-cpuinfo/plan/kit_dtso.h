// SPDX-License-Identifier: Apache-2.0
// The kit's device-tree road: oal-kit.dtso, an overlay with one fragment per CPU whose kit
// string is Arm's own name for the CPU's part, on the node the capture saw its of_node link
// lead to, and KIT.md's section on what that road needs.
#ifndef TOOLS_OAL_CPUINFO_PLAN_KIT_DTSO_H_
#define TOOLS_OAL_CPUINFO_PLAN_KIT_DTSO_H_

#include <stdint.h>

#include <string>

#include "plan/kit_model.h"
#include "plan/plan.h"

inline const std::string kKitDtso = "oal-kit.dtso";

// The node of a CPU: a capture's node line, else the tree's own of_node link (a tree that is
// not a capture, or this machine), and the strings of its of_node/compatible.
KitNode kitNode(const Plan& plan, const std::string& root, int32_t cpu);

// oal-kit.dtso, or "" when no CPU gets a fragment.
std::string kitDtso(const Kit& kit);

// KIT.md's section on the device tree, "" when the kit names no device-tree string.
std::string kitDtsoReadme(const Kit& kit);

#endif  // TOOLS_OAL_CPUINFO_PLAN_KIT_DTSO_H_
