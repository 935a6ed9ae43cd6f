// SPDX-License-Identifier: Apache-2.0
// CAPTURE, the list a capture writes beside the files: the source, the time, and every path with
// its status. The one place that writes and reads it.
#ifndef TOOLS_OAL_CPUINFO_CAPTURE_CAPTURE_LIST_H_
#define TOOLS_OAL_CPUINFO_CAPTURE_CAPTURE_LIST_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

struct CaptureLine {
  std::string status;  // "copied", "missing", "permission denied", "too large", ...
  std::string path;    // a device path, or a table entry's name for "null entry"/"empty entry"
};

struct CaptureList {
  std::string source;  // "adb", "adb, serial S", "root DIR", "this machine"
  std::string time;    // UTC, 2026-12-30T10:00:00Z
  std::vector<CaptureLine> lines;
  // What changed in online, offline or present between the capture's start and its end, as a
  // sentence; "" when nothing did.
  std::string hotplug;
  // How a phone's bytes came over adb: "base64" or "od"; "" for a local capture, or one made
  // before captures said it.
  std::string encoding;
  // The SELinux files cut at a line to the replay's cap, as "SELINUX/avc": noted so that a
  // replay knows the tail is missing.
  std::vector<std::string> cut;
  // What the phone says it is, as key and value (kIdentityFields' keys); an empty value is
  // never listed. The value is the phone's bytes, escaped on its line.
  std::vector<std::pair<std::string, std::string>> device;
  // Per CPU, the device-tree node its of_node links to, directly below /cpus ("cpu@100"): only
  // names that cpuNodeName takes, so none can hold a line of its own.
  std::vector<std::pair<int32_t, std::string>> nodes;

  // The status listed for a device path, or null.
  const std::string* statusOf(const std::string& path) const;
};

// Whether a device-tree node name is one the capture keeps: [A-Za-z0-9,._+-]+(@[0-9a-f,]+)?.
bool cpuNodeName(const std::string& name);

// The node below /cpus that a CPU's of_node link text leads to ("../../../../firmware/
// devicetree/base/cpus/cpu@100" gives "cpu@100"), or nothing for any other text.
std::optional<std::string> cpuNodeOfLink(const std::string& target);

std::string formatCaptureList(const CaptureList& list);
std::optional<CaptureList> parseCaptureList(const std::string& text);

// DIR/CAPTURE of a captured tree, or nothing when the tree holds none.
std::optional<CaptureList> readCaptureList(const std::string& root);

#endif  // TOOLS_OAL_CPUINFO_CAPTURE_CAPTURE_LIST_H_
