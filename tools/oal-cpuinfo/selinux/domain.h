// SPDX-License-Identifier: Apache-2.0
// The library's files as a domain on the phone sees them: each file's captured label and, under
// the policy, whether the domain may open and read it, and the query as the domain runs it.
#ifndef TOOLS_OAL_CPUINFO_SELINUX_DOMAIN_H_
#define TOOLS_OAL_CPUINFO_SELINUX_DOMAIN_H_

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "facts/report.h"
#include "selinux/kit_folder.h"
#include "selinux/selinux.h"

// The policy to ask for domain: the one in the file given (--policy), else the capture's in
// tree (named as shown, the root as the user gave it). Nothing, with the message to print, when
// there is none that reads or it lacks the domain; with domain "" only a given policy is read.
std::optional<Policy> policyFor(const std::string& tree, const std::string& shown,
                                const std::string& domain, const std::string& given,
                                std::string& message);

// Labels every file of the report from facts; with a policy and a domain, also the answer, the
// allow rule and for a broad rule the narrow fix. A file missing on the phone, or without a
// captured label, has no answer. The captured denials of the library's names get their rule,
// its breadth and narrow fix with a policy, and a note on the capture's labels of that name.
// root is the tree, whose links say where a file really lies.
void addDomainView(Report& report, const SelinuxFacts& facts, const Policy* policy,
                   const std::optional<std::string>& domain, const std::string& root);

// The device paths whose label the policy refuses the domain.
std::set<std::string> refusedTo(const SelinuxFacts& facts, const Policy& policy,
                                const std::string& domain);

// The domain's run beside adb's: its uncertain files (no answer, or one that allows a file adb
// could not read at capture) and the refused files adb's run opened.
DomainRun domainRun(const std::string& domain, Report run, const Report& adb);

// Gives each added path of an overlay that has no label the one the policy's genfs rules give
// it, in the overlay's SELINUX/labels. False when that file cannot be written.
bool labelAddedFiles(const std::string& overlay, const std::vector<std::string>& added,
                     const Policy& policy);

// The kit's install folder dir under the policy for domain, from the labels capture took of the
// default folder and its parents (those it did not label, the phone lacks).
KitFolder kitFolderAccess(const SelinuxFacts& facts, const Policy& policy,
                          const std::string& domain, const std::string& dir);

// The captured denials that may concern the library's files: their name= is the base name of
// one of its paths.
std::vector<AvcDenial> libraryDenials(const SelinuxFacts& facts);

#endif  // TOOLS_OAL_CPUINFO_SELINUX_DOMAIN_H_
