// SPDX-License-Identifier: Apache-2.0
#include "files/temp_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "files/cleanup.h"
#include "support/temp_tree.h"

namespace {

// $TMPDIR set for the test, and put back.
class TempFolderTest : public ::testing::Test {
 protected:
  // The value is copied, since a later setenv may invalidate the pointer that getenv gave.
  void SetUp() override {
    if (const char* tmp = getenv("TMPDIR")) saved_ = tmp;
  }
  void TearDown() override {
    if (saved_) {
      // An empty optional means the variable was not set, which differs from one set to an empty
      // text; each is put back as it was.
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  const TempTree tree_;

 private:
  std::optional<std::string> saved_;
};

bool exists(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a link that was left behind counts even when its target is
  // gone.
  return lstat(path.c_str(), &st) == 0;
}

// Deeper than a capture goes, and past the bound the signal handler's remover once had.
std::string fillFolder(const std::string& dir, const std::string& outside) {
  // Makes 100 nested folders with a file at the bottom, and beside them a file and a link to
  // outside. The calls' results are not checked here; the deepest folder is returned so that a
  // caller can look for its file "w".
  std::string deep = dir;
  for (int level = 0; level < 100; ++level) mkdir((deep += "/d").c_str(), 0755);
  close(creat((deep + "/w").c_str(), 0644));
  close(creat((dir + "/x").c_str(), 0644));
  symlink(outside.c_str(), (dir + "/out").c_str());
  return deep;
}

TEST_F(TempFolderTest, IsPrivateBelowTmpdirAndGoesWithAllBelowIt) {
  tree_.write("kept/file", "outside\n");
  setenv("TMPDIR", tree_.root().c_str(), 1);
  std::string path;
  {
    // The folder lives for this block only, so the checks after it see what the destructor left.
    const TempFolder folder("overlay");
    ASSERT_TRUE(folder);
    path = folder.path();
    // The last six characters are cut off before comparing; what stands before them is fixed.
    EXPECT_EQ(tree_.root() + "/oal-cpuinfo-overlay.", path.substr(0, path.size() - 6));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 07777);
    ASSERT_TRUE(exists(fillFolder(path, tree_.root() + "/kept") + "/w"));
  }
  EXPECT_FALSE(exists(path));
  EXPECT_TRUE(exists(tree_.root() + "/kept/file")) << "the link out was followed";
}

TEST_F(TempFolderTest, UsesTmpWithoutTmpdir) {
  // The cast gives both elements the type const char*; a bare nullptr would keep the list's type
  // from being deduced.
  for (const char* tmp : {"", static_cast<const char*>(nullptr)}) {
    if (tmp != nullptr) {
      setenv("TMPDIR", tmp, 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::string path;
    {
      const TempFolder folder("archive");
      ASSERT_TRUE(folder);
      path = folder.path();
      EXPECT_EQ("/tmp/oal-cpuinfo-archive.", path.substr(0, path.size() - 6));
    }
    EXPECT_FALSE(exists(path));
  }
}

TEST_F(TempFolderTest, IsNoneWithErrnoWhereNoFolderCanBeMade) {
  setenv("TMPDIR", (tree_.root() + "/missing").c_str(), 1);
  // Cleared first, so that ENOENT below can only have been set since.
  errno = 0;
  const TempFolder folder("overlay");
  EXPECT_FALSE(folder);
  EXPECT_EQ("", folder.path());
  EXPECT_EQ(ENOENT, errno);
}

// A signal while it lives removes it, all below it too.
TEST_F(TempFolderTest, GoesOnASignal) {
  setenv("TMPDIR", tree_.root().c_str(), 1);
  int pipeFds[2];
  ASSERT_EQ(0, pipe(pipeFds));
  const pid_t pid = fork();
  if (pid == 0) {
    // Installed after the fork, so the handler belongs to the child and not to the test program.
    installSignalCleanup();
    const TempFolder folder("overlay");
    fillFolder(folder.path(), tree_.root());
    char path[4096] = {};
    folder.path().copy(path, sizeof path - 1);
    // The path goes out before the signal, as the child does not outlive it. The whole buffer is
    // sent, zeros included, so the parent can expect a fixed size.
    if (write(pipeFds[1], path, sizeof path) != sizeof path) _exit(3);
    raise(SIGTERM);
    // Reached only if the signal does not end the child; 4 differs from the expected 128 +
    // SIGTERM.
    _exit(4);
  }
  // With its own write end closed, the parent's read ends rather than waits if the child dies
  // before writing.
  close(pipeFds[1]);
  char path[4096] = {};
  ASSERT_EQ(ssize_t(sizeof path), read(pipeFds[0], path, sizeof path));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM);
  // An empty path would make the check below pass without showing anything.
  ASSERT_NE('\0', path[0]);
  EXPECT_FALSE(exists(path));
  // The link inside the folder pointed at this root, so its survival shows that the removal did
  // not follow the link.
  EXPECT_TRUE(exists(tree_.root()));
}

}  // namespace
