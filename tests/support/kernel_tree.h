// SPDX-License-Identifier: Apache-2.0
// A temporary tree of kernel files, the fd guard, and the fixture that every reader test uses.
#ifndef TESTS_SUPPORT_KERNEL_TREE_H_
#define TESTS_SUPPORT_KERNEL_TREE_H_

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scoped_paths.h"

// Paths in the tree are relative to its root, which stands for "/".
inline const std::string kCpuDir = "sys/devices/system/cpu/";

struct KernelText {
  std::string path;
  std::string text;
};

// A fresh temporary directory, removed with everything in it.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  const std::string& root() const { return root_; }
  // Writes text to root/relative, making the folders above it.
  void write(const std::string& relative, const std::string& text) const;
  void write(const std::vector<KernelText>& files) const;

 private:
  std::string root_;
};

// The open descriptors of this process.
std::set<int> openDescriptors();

// The folder of a captured device below tests/data/devices.
std::string deviceDir(const std::string& name);

// Every path entry points into tree_; TearDown checks that no descriptor was left open.
class KernelTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { fdsBefore_ = openDescriptors(); }
  void TearDown() override { EXPECT_EQ(fdsBefore_, openDescriptors()) << "a file stayed open"; }

  TempTree tree_;
  ScopedPaths paths_{tree_.root()};

 private:
  std::set<int> fdsBefore_;
};

#endif  // TESTS_SUPPORT_KERNEL_TREE_H_
