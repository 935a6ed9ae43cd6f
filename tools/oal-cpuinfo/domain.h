// SPDX-License-Identifier: Apache-2.0
// The library's files as a domain on the phone sees them: each file's captured label and, under
// the captured policy, whether the domain may open and read it.
#ifndef TOOLS_OAL_CPUINFO_DOMAIN_H_
#define TOOLS_OAL_CPUINFO_DOMAIN_H_

#include <optional>
#include <string>

#include "report.h"
#include "selinux.h"

// Labels every file of the report from facts; with a policy and a domain, also allowed and the
// allow rule. A file missing on the phone has no label, and so no answer.
void addDomainView(Report& report, const SelinuxFacts& facts, const Policy* policy,
                   const std::optional<std::string>& domain);

// The captured denials that may concern the library's files: their name= is the base name of
// one of its paths.
std::vector<AvcDenial> libraryDenials(const SelinuxFacts& facts);

#endif  // TOOLS_OAL_CPUINFO_DOMAIN_H_
