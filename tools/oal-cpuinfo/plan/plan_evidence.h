// SPDX-License-Identifier: Apache-2.0
// The evidence that orders two clusters, apart from the plan so that its words need no plan.
#ifndef TOOLS_OAL_CPUINFO_PLAN_PLAN_EVIDENCE_H_
#define TOOLS_OAL_CPUINFO_PLAN_PLAN_EVIDENCE_H_

#include <stdint.h>

// The evidence that orders two clusters, in the order it is asked for.
enum class RankFrom { kNone, kCpuCapacity, kDmips, kLayout, kClass, kFrequency };

// How two clusters compare: sign < 0 when the first is the less capable; the values compared
// (class ranks for kLayout and kClass).
struct Evidence {
  RankFrom from = RankFrom::kNone;
  int sign = 0;
  int64_t a = 0, b = 0;
};

#endif  // TOOLS_OAL_CPUINFO_PLAN_PLAN_EVIDENCE_H_
