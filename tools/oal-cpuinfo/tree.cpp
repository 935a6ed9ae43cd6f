// SPDX-License-Identifier: Apache-2.0
// Placeholder: plain stat and read, no link or special-file checks yet.
#include "tree.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

TreeEntry inspectPath(const std::string& root, const std::string& path) {
  struct stat st;
  if (stat((root + path).c_str(), &st) != 0) {
    return {errno == ENOENT || errno == ENOTDIR ? TreeKind::kMissing : TreeKind::kError, errno, {}};
  }
  if (S_ISDIR(st.st_mode)) return {TreeKind::kDirectory, 0, {}};
  if (S_ISREG(st.st_mode)) return {TreeKind::kRegular, 0, {}};
  return {TreeKind::kSpecial, 0, "a special file"};
}

bool rootIsSafe(const std::string& root, const std::vector<std::string>& /*paths*/) {
  struct stat st;
  if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "oal-cpuinfo: --root %s is not a usable folder\n", root.c_str());
    return false;
  }
  return true;
}

TreeRead readTreeFile(const std::string& root, const std::string& path, size_t cap) {
  TreeRead out;
  const int fd = open((root + path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    out.error = errno;
    return out;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    out.directory = true;
  } else {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
      out.bytes.append(buffer, static_cast<size_t>(n));
      if (out.bytes.size() > cap) {
        out.too_large = true;
        out.bytes.clear();
        break;
      }
    }
    out.ok = n == 0 && !out.too_large;
    if (n < 0) out.error = errno;
  }
  close(fd);
  return out;
}
