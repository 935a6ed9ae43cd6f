// SPDX-License-Identifier: Apache-2.0
// The verbs that run the library, each in its own file; main.cpp only parses the command line.
#ifndef TOOLS_OAL_CPUINFO_CLI_COMMANDS_H_
#define TOOLS_OAL_CPUINFO_CLI_COMMANDS_H_

#include <optional>
#include <string>
#include <vector>

#include "draw/draw.h"
#include "print/show_table.h"

// show and explain: 0 when the query returns 0, 1 when it fails, 2 for a refused root, or for a
// domain that no usable policy can be asked about. With a domain, the query is the one that
// domain runs. policyFile "" means the capture's policy.
int runReport(const std::string& root, bool json, bool explain, const std::string& domain,
              const std::string& policyFile);

// Where plan --write-kit writes, and what the kit says; dir "" writes none.
struct KitRequest {
  std::string dir;
  std::string install_dir = "/vendor/etc/oal-cpuinfo";
  // Given with --kit-name; otherwise made from the phone's device name.
  std::optional<std::string> name;
};

// plan: 0 when the final result is 0 (and the kit, if asked, is written), 1 when it is not, 2
// for a refused root, overlay or kit folder. overlayDir "" keeps the overlay in a temporary
// folder, removed afterwards. assume lets stated assumptions remove blockers. policyFile, when
// given, is the policy whose genfs rules label the files the overlay adds; 2 when it cannot be
// read. With a domain, the plan is for the query as that domain runs it.
// layout: --layout's text, the cores of CPUs the capture could not see; 2 when it is wrong or
// goes against what the capture shows.
int runPlan(const std::string& root, bool json, const std::string& overlayDir, bool assume,
            const std::string& policyFile, const std::string& domain, const KitRequest& kit = {},
            const std::string& layout = "");

// show --table or --csv: the rows of the CPUs in columns; 0, 1 or 2 as show.
int runTable(const std::string& root, bool csv, const std::vector<Column>& columns);

// show --summary: one line per root ("" for this machine), prefixed with the root when named;
// 2 if any root was refused, else 1 if any query failed, else 0.
int runSummary(const std::vector<std::string>& roots, bool named);

// draw: the picture into output in format; with plan, of the record once plan's files are
// added (assume as plan --assume); with a domain, the files it may not read under the captured
// policy, or the one in policyFile, marked. 0 when that
// query returns 0, 1 when it fails or output cannot be written, 2 for a refused root or domain,
// a format this build cannot write, or an output that is the root or a link to nothing.
int runDraw(const std::string& root, const std::string& output, DrawFormat format, bool plan,
            bool assume, const std::string& domain, const std::string& policyFile);

#endif  // TOOLS_OAL_CPUINFO_CLI_COMMANDS_H_
