// SPDX-License-Identifier: Apache-2.0
// The command that would help a failing query: plan on the same root, as a line to paste.
#ifndef TOOLS_OAL_CPUINFO_FACTS_NEXT_STEP_H_
#define TOOLS_OAL_CPUINFO_FACTS_NEXT_STEP_H_

#include <optional>
#include <string>

#include "facts/report.h"

// A word the shell reads back as it is: in single quotes unless it holds only safe characters.
std::string shellWord(const std::string& word);

// "oal-cpuinfo plan --root ROOT" when the query failed (no --root for this machine, root "");
// nullopt when it returned 0.
std::optional<std::string> nextStep(const Report& report, const std::string& root);

#endif  // TOOLS_OAL_CPUINFO_FACTS_NEXT_STEP_H_
