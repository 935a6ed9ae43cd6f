// SPDX-License-Identifier: Apache-2.0
// Where a verb may write, as one rule for capture, plan's overlay and kit, and draw's picture.
#ifndef TOOLS_OAL_CPUINFO_FILES_DESTINATION_H_
#define TOOLS_OAL_CPUINFO_FILES_DESTINATION_H_

#include <string>

enum class DestinationKind {
  kApart,    // a capture, an overlay or a kit: never on, below or around the root it reads
  kPicture,  // draw's file: anywhere but the root itself, so also inside a capture's folder
};

// Why dest is refused as a destination of kind for a verb that reads root, or "": a link to
// nothing (which looks absent, but is written through), or a clash with the root. Compared by
// real paths, as far as they exist. The root "" (this machine) is the device's own /proc and
// /sys, which no destination reaches. The reason follows dest in a message:
// "DEST is the root ROOT".
std::string destinationProblem(const std::string& dest, const std::string& root,
                               DestinationKind kind);

// Whether one of two places is the other or lies below it, by real paths as far as they exist.
bool placesOverlap(const std::string& a, const std::string& b);

#endif  // TOOLS_OAL_CPUINFO_FILES_DESTINATION_H_
