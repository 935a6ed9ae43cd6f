// SPDX-License-Identifier: Apache-2.0
// The verbs that run the library, each in its own file; main.cpp only parses the command line.
#ifndef TOOLS_OAL_CPUINFO_COMMANDS_H_
#define TOOLS_OAL_CPUINFO_COMMANDS_H_

#include <string>

// show and explain: 0 when the query returns 0, 1 when it fails, 2 for a refused root, or for a
// domain that no usable policy can be asked about. With a domain, the query is the one that
// domain runs. policyFile "" means the capture's policy.
int runReport(const std::string& root, bool json, bool explain, const std::string& domain,
              const std::string& policyFile);

// plan: 0 when the final result is 0, 1 when it is not, 2 for a refused root or overlay folder.
// overlayDir "" keeps the overlay in a temporary folder, removed afterwards. assume lets stated
// assumptions remove blockers. policyFile, when given, is the policy whose genfs rules label the
// files the overlay adds; 2 when it cannot be read. With a domain, the plan is for the query as
// that domain runs it.
int runPlan(const std::string& root, bool json, const std::string& overlayDir, bool assume,
            const std::string& policyFile, const std::string& domain);

#endif  // TOOLS_OAL_CPUINFO_COMMANDS_H_
