// SPDX-License-Identifier: Apache-2.0
#include "support/kernel_tree.h"

#include <dirent.h>
#include <stdlib.h>

std::set<int> openDescriptors() {
  std::set<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = atoi(entry->d_name);
    if (fd != own) fds.insert(fd);
  }
  closedir(dir);
  return fds;
}

std::string deviceDir(const std::string& name) {
  return std::string(OAL_TEST_DATA_DIR) + "/devices/" + name;
}
