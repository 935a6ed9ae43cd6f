// SPDX-License-Identifier: Apache-2.0
// A capture's or an overlay's SELINUX/labels, read and written whole: one line a file, its label,
// a tab and its device path.
#ifndef TOOLS_OAL_CPUINFO_SELINUX_LABELS_H_
#define TOOLS_OAL_CPUINFO_SELINUX_LABELS_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

// (device path, label) in the file's order, each path once. The order is kept so that a file
// written back holds its lines where they were; capture writes them in the library's order.
using LabelList = std::vector<std::pair<std::string, std::string>>;

// The labels of the text; a line without a label or a path says nothing, and a path's last line
// holds, at the place of that line.
LabelList parseLabels(const std::string& text);

// SELINUX/labels below root, or nothing when it cannot be read.
std::optional<LabelList> readLabels(const std::string& root);

// Gives path the label, at the end, in place of any it had; label "" leaves it none.
void setLabel(LabelList& labels, const std::string& path, const std::string& label);

// Writes labels whole as the overlay's SELINUX/labels, in their order. False when it cannot.
bool writeLabels(const std::string& overlay, const LabelList& labels);

// Gives path the label in the overlay's SELINUX/labels, in place of any it had; label "" leaves
// it none. False when that file cannot be written.
bool setOverlayLabel(const std::string& overlay, const std::string& path, const std::string& label);

#endif  // TOOLS_OAL_CPUINFO_SELINUX_LABELS_H_
