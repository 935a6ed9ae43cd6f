// SPDX-License-Identifier: Apache-2.0
// Re-roots every exported path entry below a directory and restores the originals.
#ifndef SCOPED_PATHS_SCOPED_PATHS_H_
#define SCOPED_PATHS_SCOPED_PATHS_H_

#include <string>
#include <utility>
#include <vector>

class ScopedPaths {
 public:
  // Every absolute entry P reads root + P; null and empty entries stay as they are.
  explicit ScopedPaths(const std::string& root);
  ~ScopedPaths();
  ScopedPaths(const ScopedPaths&) = delete;
  ScopedPaths& operator=(const ScopedPaths&) = delete;

  // Every exported path entry, in a fixed order.
  static std::vector<const char**> entries();

 private:
  std::vector<std::pair<const char**, const char*>> saved_;
  std::vector<std::string> rooted_;
};

#endif  // SCOPED_PATHS_SCOPED_PATHS_H_
