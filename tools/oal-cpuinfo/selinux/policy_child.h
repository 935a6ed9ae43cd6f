// SPDX-License-Identifier: Apache-2.0
// A policy read first in a child process held to limits: libsepol trusts a policy's counts, and
// a policy may come from anyone.
#ifndef TOOLS_OAL_CPUINFO_SELINUX_POLICY_CHILD_H_
#define TOOLS_OAL_CPUINFO_SELINUX_POLICY_CHILD_H_

#include <string>

#include "selinux/selinux.h"

// Reads a policy's bytes; false with libsepol's words in why when they do not read.
using ReadPolicy = bool (*)(const std::string& bytes, std::string& why);

// Reads the policy in a forked child held to the limits, which reports libsepol's words on a
// pipe. True when it read there; else false with the reason in why.
bool readsWithinLimits(const std::string& bytes, const PolicyLimits& limits, ReadPolicy read,
                       std::string& why);

#endif  // TOOLS_OAL_CPUINFO_SELINUX_POLICY_CHILD_H_
