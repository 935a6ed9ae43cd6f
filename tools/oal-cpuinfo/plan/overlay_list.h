// SPDX-License-Identifier: Apache-2.0
// OVERLAY, the list a plan writes into the overlay folder it fills: the files it added to the
// device's. A tree that holds one is a plan's work, not a phone.
#ifndef TOOLS_OAL_CPUINFO_PLAN_OVERLAY_LIST_H_
#define TOOLS_OAL_CPUINFO_PLAN_OVERLAY_LIST_H_

#include <optional>
#include <set>
#include <string>

#include "facts/report.h"

// The device paths root/OVERLAY lists as added, or nothing when root holds no OVERLAY.
std::optional<std::set<std::string>> readOverlayList(const std::string& root);

// OVERLAY's first lines, naming the root the plan overlaid ("" for this machine).
std::string overlayHeader(const std::string& overlaid);

// Marks the report as an overlay's, with the root it overlays, and each file it lists as added.
void markOverlay(Report& report, const std::string& root);

#endif  // TOOLS_OAL_CPUINFO_PLAN_OVERLAY_LIST_H_
