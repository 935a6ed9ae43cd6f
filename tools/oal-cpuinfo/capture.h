// SPDX-License-Identifier: Apache-2.0
// Copies a device's files (those of allPaths) into a folder, from this machine, from a tree, or
// from a phone over adb, and lists each with its status in DIR/CAPTURE.
#ifndef TOOLS_OAL_CPUINFO_CAPTURE_H_
#define TOOLS_OAL_CPUINFO_CAPTURE_H_

#include <optional>
#include <string>

struct CaptureSource {
  std::string root;  // "" for this machine; unused with adb
  bool adb = false;
  std::optional<std::string> serial;  // adb -s
};

// The exit status: 0 when the list is written, 1 when the device cannot be reached or DIR
// cannot be written, 2 when DIR exists and is not an empty folder.
int capture(const std::string& dir, const CaptureSource& source);

#endif  // TOOLS_OAL_CPUINFO_CAPTURE_H_
