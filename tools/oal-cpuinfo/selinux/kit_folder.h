// SPDX-License-Identifier: Apache-2.0
// The kit's install folder under a domain's policy, as a plan holds it and its printers show it.
#ifndef TOOLS_OAL_CPUINFO_SELINUX_KIT_FOLDER_H_
#define TOOLS_OAL_CPUINFO_SELINUX_KIT_FOLDER_H_

#include <optional>
#include <string>
#include <vector>

// The kit's install folder as a domain sees it: its label (the captured one, or its nearest
// parent's where the phone lacks it), and whether the policy lets the domain open and read a
// file of that label. allowed is null, with reason, when that cannot be told.
struct KitFolder {
  std::string domain;
  std::string dir;
  std::optional<std::string> label;
  std::optional<bool> allowed;
  std::optional<std::string> allow;
  std::optional<std::string> reason;
  std::string label_from;  // where the label came from, as a phrase
  // Each folder of the path, from the top down to dir, that the domain must search to reach the
  // files, with the policy's answer; dir's own stands for the folders the kit makes below it.
  struct Search {
    std::string folder;
    std::string label;
    std::optional<bool> allowed;
    std::string allow;   // the rule that would let it, when refused
    std::string reason;  // why it cannot be told, when allowed is null
  };
  std::vector<Search> searches;
};

#endif  // TOOLS_OAL_CPUINFO_SELINUX_KIT_FOLDER_H_
