// SPDX-License-Identifier: Apache-2.0
// The verbs that run the library, each in its own file; main.cpp only parses the command line.
#ifndef TOOLS_OAL_CPUINFO_COMMANDS_H_
#define TOOLS_OAL_CPUINFO_COMMANDS_H_

#include <string>

// show and explain: 0 when the query returns 0, 1 when it fails, 2 for a refused root, or for a
// domain that the root's captured policy cannot be asked about.
int runReport(const std::string& root, bool json, bool explain, const std::string& domain);

// Where plan --write-kit writes, and what the kit says; dir "" writes none.
struct KitRequest {
  std::string dir;
  std::string install_dir = "/vendor/etc/oal-cpuinfo";
  std::string name = "oal-kit";
};

// plan: 0 when the final result is 0, 1 when it is not, 2 for a refused root, overlay folder or
// kit. overlayDir "" keeps the overlay in a temporary folder, removed afterwards.
int runPlan(const std::string& root, bool json, const std::string& overlayDir,
            const KitRequest& kit = {});

#endif  // TOOLS_OAL_CPUINFO_COMMANDS_H_
