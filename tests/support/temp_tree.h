// SPDX-License-Identifier: Apache-2.0
// A fresh temporary directory of files, removed with everything in it: the readers' tests and
// the fuzz targets write their kernel trees into one.
#ifndef TESTS_SUPPORT_TEMP_TREE_H_
#define TESTS_SUPPORT_TEMP_TREE_H_

#include <string>
#include <vector>

struct KernelText {
  std::string path;
  std::string text;
};

class TempTree {
 public:
  // Below $TMPDIR, else /tmp.
  TempTree();
  // Below /dev/shm where there is one, for a tree written anew for every input.
  static TempTree inMemory();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  const std::string& root() const { return root_; }
  // Writes text to root/relative, making the folders above it.
  void write(const std::string& relative, const std::string& text) const;
  void write(const std::vector<KernelText>& files) const;
  // Removes root/relative if it is there.
  void remove(const std::string& relative) const;

 private:
  explicit TempTree(const std::string& base);
  std::string root_;
};

#endif  // TESTS_SUPPORT_TEMP_TREE_H_
