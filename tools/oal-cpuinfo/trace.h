// SPDX-License-Identifier: Apache-2.0
// Watches what the library does: every fopen and fclose it makes (the library's calls go through
// the dynamic symbol table, so this program's own definitions receive them) and every
// getProcessor result, with the watched record as it stood at each open and close.
#ifndef TOOLS_OAL_CPUINFO_TRACE_H_
#define TOOLS_OAL_CPUINFO_TRACE_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "jpeg_oal.h"

struct TraceEvent {
  enum Kind { kOpen, kClose, kModel } kind;
  std::string path;  // device path: the --root prefix taken off
  bool opened = false;
  int error = 0;
  bool directory = false;
  VCodecCPUInfo record{};  // the watched record at this moment
  int32_t cpu = 0, model = -1;
};

// Records while it lives; one at a time.
class Trace {
 public:
  Trace(const std::string& root, const VCodecCPUInfo* watched);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;
  // The events since the last take.
  // One trace records at a time, so its events live in one place.
  std::vector<TraceEvent> take();  // NOLINT(readability-convert-member-functions-to-static)
};

#endif  // TOOLS_OAL_CPUINFO_TRACE_H_
