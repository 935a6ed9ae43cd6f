// SPDX-License-Identifier: Apache-2.0
// A plan's kit: the files plan adds, to be installed below a folder of a read-only phone's
// vendor tree, the C that points the library's exported path entries at them, the Android.bp
// that installs them, kit.json (what the kit holds and the record it gives) and KIT.md.
#ifndef TOOLS_OAL_CPUINFO_PLAN_KIT_H_
#define TOOLS_OAL_CPUINFO_PLAN_KIT_H_

#include <string>

#include "cli/commands.h"
#include "plan/kit_dtso.h"
#include "plan/kit_guard.h"
#include "plan/kit_model.h"
#include "plan/kit_readme.h"
#include "plan/plan.h"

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

// Whether dir is a kit's folder: it holds kit.json. False for this machine ("").
bool isKitFolder(const std::string& dir);

// The kit's texts, each as it is written; oal_kit.h and oal_kit.c come from kit_guard.h, KIT.md
// from kit_readme.h and oal-kit.dtso from kit_dtso.h.
std::string kitBlueprint(const Kit& kit);
// The project's licence text, which the kit's license module names.
std::string kitLicense();
std::string kitJson(const Kit& kit, const Plan& plan);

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

#endif  // TOOLS_OAL_CPUINFO_PLAN_KIT_H_
