// SPDX-License-Identifier: Apache-2.0
// Builds the Report of the device below root ("" for this machine), with the path tables
// already re-rooted there. The device paths in refused fail to open with EACCES, as a domain's
// policy refuses them.
#ifndef TOOLS_OAL_CPUINFO_FACTS_EXPLAIN_H_
#define TOOLS_OAL_CPUINFO_FACTS_EXPLAIN_H_

#include <set>
#include <string>

#include "facts/report.h"

Report explainDevice(const std::string& root, const std::set<std::string>& refused = {});

// A Report whose operating-point stage failed, with the capacity stage then run on the record
// that stage left, as the query would had it passed; any other Report as it is.
Report explainLaterStages(const std::string& root, const Report& failed,
                          const std::set<std::string>& refused = {});

#endif  // TOOLS_OAL_CPUINFO_FACTS_EXPLAIN_H_
