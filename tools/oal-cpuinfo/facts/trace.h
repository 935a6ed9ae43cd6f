// SPDX-License-Identifier: Apache-2.0
// Watches what the library does. The library's calls go through the dynamic symbol table, so
// this program's own fopen, fclose, fgets, fscanf, sscanf and getProcessor receive them; each
// forwards to the real one and, while a Trace lives, records an event stamped with the table
// entry the file came from.
#ifndef TOOLS_OAL_CPUINFO_FACTS_TRACE_H_
#define TOOLS_OAL_CPUINFO_FACTS_TRACE_H_

#include <set>
#include <string>

#include "facts/events.h"

// Records while it lives; one at a time. Scans are kept in bounded form: the first ones of each
// open file, and the last few of each format, so a huge file costs no memory. A device path in
// refused fails to open with EACCES, as the phone refused it at capture.
class Trace {
 public:
  Trace(const std::string& root, const VCodecCPUInfo* watched,
        const std::set<std::string>& refused = {});
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;
  // The events since the last take.
  Events take();  // NOLINT(readability-convert-member-functions-to-static)
};

#endif  // TOOLS_OAL_CPUINFO_FACTS_TRACE_H_
