// SPDX-License-Identifier: Apache-2.0
// The kit's guard: the capture's CPU facts from /proc/cpuinfo, the rule that tells whether a
// phone's are the same, and the kit's C (oal_kit.c, oal_kit.h) that checks them before it
// points any entry. The C reads /proc/cpuinfo with tools/oal-probe/cpuinfo_guard.h, which
// follows the same rules as cpuinfoView here.
#ifndef TOOLS_OAL_CPUINFO_PLAN_KIT_GUARD_H_
#define TOOLS_OAL_CPUINFO_PLAN_KIT_GUARD_H_

#include <stdint.h>

#include <nlohmann/json.hpp>
#include <string>

#include "plan/kit_model.h"

// Lines and CPUs as the C reads them: a line is its first 255 bytes up to a NUL, and CPUs
// numbered from 64 on are not listed.
constexpr size_t kGuardLine = 255;
constexpr int32_t kGuardCpus = 64;

CpuinfoView cpuinfoView(const std::string& text);

bool hasCpuFacts(const CpuinfoView& view);

// Whether a phone's view is the capture's (see cpuinfo_guard.h's oal_guard_match).
bool sameCpus(const CpuinfoView& capture, const CpuinfoView& phone);

// The kit's IDENTITY file, which the probe reads: one line a fact.
std::string identityText(const CpuinfoView& view);

// Whether the kit points path_cpuinfo at a copy of its own.
bool kitHoldsCpuinfo(const Kit& kit);

// kit.json's "cpuinfo" member, and KIT.md's sections on the guard.
nlohmann::ordered_json guardJson(const Kit& kit);
std::string guardReadme(const Kit& kit);

// oal_kit.h, the same for every kit, and oal_kit.c, which checks the guard and points the
// kit's entries.
std::string kitHeader();
std::string kitSource(const Kit& kit);

#endif  // TOOLS_OAL_CPUINFO_PLAN_KIT_GUARD_H_
