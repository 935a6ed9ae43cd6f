// SPDX-License-Identifier: Apache-2.0
// Builds the Report of the device below root ("" for this machine), with the path tables
// already re-rooted there.
#ifndef TOOLS_OAL_CPUINFO_EXPLAIN_H_
#define TOOLS_OAL_CPUINFO_EXPLAIN_H_

#include <string>

#include "report.h"

Report explainDevice(const std::string& root);

#endif  // TOOLS_OAL_CPUINFO_EXPLAIN_H_
