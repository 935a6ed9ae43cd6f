// SPDX-License-Identifier: Apache-2.0
// What SIGINT, SIGTERM or SIGHUP must not leave behind: the tool's private folders and partial
// files, and the adb child with its process group. The handler removes and kills them, then
// exits with 128 + the signal's number, as shells do.
#ifndef TOOLS_OAL_CPUINFO_FILES_CLEANUP_H_
#define TOOLS_OAL_CPUINFO_FILES_CLEANUP_H_

#include <sys/types.h>

#include <string>

// Installs the handlers; main calls it once, before any verb runs.
void installSignalCleanup();

// path removed, a folder with all below it; a link is removed, never followed. With system
// calls only, so that the signal handler removes what the tool's owners remove.
void removeTree(const std::string& path);

// A folder or file removed (a folder with all below it) if a signal comes while it is held.
// Dropping the guard forgets it, and removes nothing: its owner does.
class RemovedOnSignal {
 public:
  explicit RemovedOnSignal(const std::string& path);
  ~RemovedOnSignal();
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

 private:
  int slot_;  // -1 when every slot was taken or the path too long
};

// A child started in a process group of its own, killed with its group on a signal while held,
// and reaped.
class KilledOnSignal {
 public:
  explicit KilledOnSignal(pid_t group);
  ~KilledOnSignal();
  KilledOnSignal(const KilledOnSignal&) = delete;
  KilledOnSignal& operator=(const KilledOnSignal&) = delete;
};

#endif  // TOOLS_OAL_CPUINFO_FILES_CLEANUP_H_
