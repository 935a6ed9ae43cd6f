// SPDX-License-Identifier: Apache-2.0
// The words that print a plan: each blocker's code and reason, and the advice of a step or a
// blocker. The plan itself never includes them.
#ifndef TOOLS_OAL_CPUINFO_PRINT_PLAN_WORDS_H_
#define TOOLS_OAL_CPUINFO_PRINT_PLAN_WORDS_H_

#include <string>

#include "facts/report.h"
#include "plan/plan.h"

// A blocker's code: a failure's cause, or cpu-offline, too-many-clusters, cpus-unplaced,
// no-kernel-source, part-not-nameable, domain-denied, rank-inverted, rank-unknown, not-arm64.
std::string blockerCode(const Blocker& b);
std::string blockerReason(const Blocker& b, const Report& report);
std::string stepAdvice(const PlanStep& step);
std::string blockerAdvice(const Blocker& b);

#endif  // TOOLS_OAL_CPUINFO_PRINT_PLAN_WORDS_H_
