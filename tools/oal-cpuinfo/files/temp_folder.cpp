// SPDX-License-Identifier: Apache-2.0
#include "files/temp_folder.h"

#include <errno.h>
#include <stdlib.h>

#include "files/cleanup.h"

TempFolder::TempFolder(const std::string& what) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") +
                        "/oal-cpuinfo-" + what + ".XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return;
  path_ = pattern;
  held_ = std::make_unique<RemovedOnSignal>(path_);
}

// Removed before it is forgotten, so a signal in between still finds it; errno is kept for a
// caller that reports a failure while the folder goes.
TempFolder::~TempFolder() {
  if (path_.empty()) return;
  const int error = errno;
  removeTree(path_);
  held_.reset();
  errno = error;
}
