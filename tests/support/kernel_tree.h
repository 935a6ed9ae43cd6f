// SPDX-License-Identifier: Apache-2.0
// The fd guard, the captured devices, and the fixture that every reader test uses: a temporary
// tree of kernel files that every path entry points into.
#ifndef TESTS_SUPPORT_KERNEL_TREE_H_
#define TESTS_SUPPORT_KERNEL_TREE_H_

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scoped_paths.h"
#include "support/temp_tree.h"

// Paths in the tree are relative to its root, which stands for "/".
inline const std::string kCpuDir = "sys/devices/system/cpu/";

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
