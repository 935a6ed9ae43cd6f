// SPDX-License-Identifier: Apache-2.0
// The two ways of printing a Report.
#ifndef TOOLS_OAL_CPUINFO_PRINT_OUTPUT_H_
#define TOOLS_OAL_CPUINFO_PRINT_OUTPUT_H_

#include <stdio.h>

#include <string>

#include "facts/report.h"
#include "phone/verify_report.h"
#include "plan/plan.h"

// show: the result, the record per cluster and each CPU's part; explain adds every file the
// library opened, the failure in full and the kernel's own view.
void printText(FILE* out, const Report& report, const std::string& root, bool explain);

// One JSON object; explain adds "files".
void printJson(FILE* out, const Report& report, bool explain);

// The plan: each step with its files, then the final result and record, then what is blocked.
void printPlanText(FILE* out, const Plan& plan, const std::string& root);
void printPlanJson(FILE* out, const Plan& plan);

// verify: the phone's result and record, and whether they equal the kit's expected ones.
void printVerifyText(FILE* out, const VerifyReport& report);
void printVerifyJson(FILE* out, const VerifyReport& report);

#endif  // TOOLS_OAL_CPUINFO_PRINT_OUTPUT_H_
