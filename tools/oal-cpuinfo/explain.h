// SPDX-License-Identifier: Apache-2.0
// Builds the Report of the device below root ("" for this machine), with the path tables
// already re-rooted there.
#ifndef TOOLS_OAL_CPUINFO_EXPLAIN_H_
#define TOOLS_OAL_CPUINFO_EXPLAIN_H_

#include <string>

#include "report.h"

Report explainDevice(const std::string& root);

// A Report whose operating-point stage failed, with the capacity stage then run on the record
// that stage left, as the query would had it passed; any other Report as it is.
Report explainLaterStages(const std::string& root, const Report& failed);

#endif  // TOOLS_OAL_CPUINFO_EXPLAIN_H_
