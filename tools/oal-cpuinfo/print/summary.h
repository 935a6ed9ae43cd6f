// SPDX-License-Identifier: Apache-2.0
// show --summary: a device in one line, its result and its clusters, so that the lines of many
// captures make a fleet table.
#ifndef TOOLS_OAL_CPUINFO_PRINT_SUMMARY_H_
#define TOOLS_OAL_CPUINFO_PRINT_SUMMARY_H_

#include <string>

#include "facts/report.h"

// "0 ok: 2 clusters: 0-3 Cortex-A53 5 OPPs 1.84 GHz rank 1 | 4-7 Cortex-A73 ...". A failure
// gives its result and cause, the clusters as far as the record got, and " | next: " with the
// command that would help. No newline.
std::string summaryLine(const Report& report, const std::string& root);

// What the tree is when it is no phone's: "overlay of ROOT" (printable, shortened) or "a plan's
// overlay", "kit folder", or both; "" for a phone's.
std::string treeWords(const Report& report);

// Whether the operating-point stage read cluster's operating points: the stages run in order
// over every cluster, so a topology failure leaves none, an operating-point failure none from
// its cluster on.
bool oppsRead(const Report& report, int32_t cluster);

// The core of the CPUs of mask: the first listed part's published name ("Cortex-A73"), else
// the library's model ("Cortex-A510", or "model 0" for a stand-in); "" for neither.
std::string clusterCore(const Report& report, uint32_t mask);

#endif  // TOOLS_OAL_CPUINFO_PRINT_SUMMARY_H_
