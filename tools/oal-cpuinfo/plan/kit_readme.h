// SPDX-License-Identifier: Apache-2.0
// The kit's KIT.md.
#ifndef TOOLS_OAL_CPUINFO_PLAN_KIT_README_H_
#define TOOLS_OAL_CPUINFO_PLAN_KIT_README_H_

#include <string>

#include "plan/kit_model.h"
#include "plan/plan.h"

std::string kitReadme(const Kit& kit, const Plan& plan);

#endif  // TOOLS_OAL_CPUINFO_PLAN_KIT_README_H_
