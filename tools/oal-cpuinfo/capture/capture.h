// SPDX-License-Identifier: Apache-2.0
// Copies a device's files (those of allPaths) into a folder or one archive, from this machine,
// from a tree, or from a phone over adb, and lists each with its status in CAPTURE. From a
// phone it takes one shell session, which also gathers the SELinux facts below SELINUX/.
#ifndef TOOLS_OAL_CPUINFO_CAPTURE_CAPTURE_H_
#define TOOLS_OAL_CPUINFO_CAPTURE_CAPTURE_H_

#include <optional>
#include <string>
#include <vector>

#include "phone/phone_session.h"

struct CaptureSource {
  std::string root;  // "" for this machine; unused with adb
  bool adb = false;
  std::optional<std::string> serial;  // adb -s
};

// The kit's default install folder, then each parent up to /vendor: capture labels them with
// the library's files, so that a kit can tell whether a domain may read its folder.
inline const std::vector<std::string> kInstallFolders = {"/vendor/etc/oal-cpuinfo", "/vendor/etc",
                                                         "/vendor"};

// dest is a folder, or an archive by its ending (.tar, .tar.gz, .tgz). The exit status: 0 when
// the capture is written, 1 when the device cannot be reached or dest cannot be written, 2
// when dest is a folder that exists and is not empty, an archive that exists, a link to nothing,
// or on, below or around the root it copies.
int capture(const std::string& dest, const CaptureSource& source);

// The phone's side, in the phone's shell (mksh, toybox from Android 7 on), as one session
// script of phone/frame.h's items: each of paths (at most kFileCap + 1 bytes, the policy at most
// kPolicyCap + 1) read under toybox timeout, online, offline and present before and after, the
// policy, the labels (of the paths, the policy and kInstallFolders), getenforce, id -Z, ps -AZ,
// logcat's avc lines, the identity (kIdentityFields' getprop values, then uname -r) and readlink
// of each CPU's of_node. factor1 and factor2 make the marker, and are best random and below 46340.
PhoneScript phoneScript(const std::vector<std::string>& paths, int factor1, int factor2);

// The status a phone's read gives in CAPTURE: "copied", "missing", "permission denied",
// "directory", "too large", "timed out" or "read error: ...".
std::string phoneStatus(const PhoneItem* item, size_t cap);

#endif  // TOOLS_OAL_CPUINFO_CAPTURE_CAPTURE_H_
