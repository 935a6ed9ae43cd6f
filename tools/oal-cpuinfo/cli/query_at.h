// SPDX-License-Identifier: Apache-2.0
// A --root made ready to query, as show, explain and plan take it, for the verbs that build on
// them: an archive replayed from a private copy, the tree checked, the library re-rooted.
#ifndef TOOLS_OAL_CPUINFO_CLI_QUERY_AT_H_
#define TOOLS_OAL_CPUINFO_CLI_QUERY_AT_H_

#include <functional>
#include <string>

#include "facts/report.h"
#include "selinux/selinux.h"

// Calls use with the folder to query ("" for this machine) while it exists, and gives its
// status; 2 after printing why root is refused.
int atRoot(const std::string& root, const std::function<int(const std::string& tree)>& use);

// The library's Report with its tables re-rooted below tree.
Report reportAt(const std::string& tree);

// The stages after the one that failed in a Report, on the record it left, re-rooted below tree.
Report laterStagesAt(const std::string& tree, const Report& failed);

// The same as domain runs them: the files the policy refuses it by their captured labels fail
// with EACCES. The files plan adds carry no captured label: the kit's folder is one the domain
// may read. reportAs's Report carries the domain's view of each file.
Report reportAs(const std::string& tree, const Policy& policy, const std::string& domain);
Report laterStagesAs(const std::string& tree, const Report& failed, const Policy& policy,
                     const std::string& domain);

// The capture's SELinux facts below tree, and the policy to ask: the one given (a file), else
// with a domain the capture's. False (after saying why, naming the root as shown, the root as
// the user gave it) when the domain cannot be asked about.
bool selinuxView(const std::string& tree, const std::string& shown, const std::string& domain,
                 const std::string& given, std::optional<SelinuxFacts>& facts,
                 std::optional<Policy>& policy);

#endif  // TOOLS_OAL_CPUINFO_CLI_QUERY_AT_H_
