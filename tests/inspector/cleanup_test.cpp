// SPDX-License-Identifier: Apache-2.0
#include "files/cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/temp_tree.h"

namespace {

struct SignalCase {
  const char* name;
  int number;
};

// Named in test output by its name.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class CleanupSignals : public ::testing::TestWithParam<SignalCase> {};

// In a child: a private folder with files, folders twelve deep and a link out, a partial file, and
// a grandchild in its own process group that would outlive it; then the signal.
[[noreturn]] void holdAndTakeSignal(const std::string& root, int number, int report) {
  installSignalCleanup();
  const std::string folder = root + "/private";
  mkdir(folder.c_str(), 0755);
  for (const char* sub : {"/a", "/a/b", "/c"}) mkdir((folder + sub).c_str(), 0755);
  for (const char* file : {"/a/b/x", "/c/y", "/z"}) close(creat((folder + file).c_str(), 0644));
  symlink(root.c_str(), (folder + "/out").c_str());
  // A capture's tree runs eight levels deep and more.
  std::string deep = folder;
  for (int level = 0; level < 12; ++level) mkdir((deep += "/d").c_str(), 0755);
  close(creat((deep + "/w").c_str(), 0644));
  const std::string partial = root + "/name.tar.gz.partial-1";
  close(creat(partial.c_str(), 0644));
  const RemovedOnSignal heldFolder(folder);
  const RemovedOnSignal heldPartial(partial);
  const pid_t group = fork();
  if (group == 0) {
    setpgid(0, 0);
    execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(group, group);
  const KilledOnSignal heldChild(group);
  if (write(report, &group, sizeof group) != sizeof group) _exit(3);
  raise(number);
  _exit(4);
}

// Nothing held is left, nothing beyond it is touched, and the exit is 128 + the signal.
TEST_P(CleanupSignals, RemovesWhatIsHeldKillsTheChildAndExitsAsShellsDo) {
  const TempTree tree;
  tree.write("kept", "outside\n");
  int pipeFds[2];
  ASSERT_EQ(0, pipe(pipeFds));
  const pid_t pid = fork();
  if (pid == 0) holdAndTakeSignal(tree.root(), GetParam().number, pipeFds[1]);
  close(pipeFds[1]);
  pid_t group = 0;
  ASSERT_EQ(ssize_t(sizeof group), read(pipeFds[0], &group, sizeof group));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(128 + GetParam().number, WEXITSTATUS(status));
  struct stat st;
  EXPECT_NE(0, lstat((tree.root() + "/private").c_str(), &st));
  EXPECT_NE(0, lstat((tree.root() + "/name.tar.gz.partial-1").c_str(), &st));
  EXPECT_EQ(0, lstat((tree.root() + "/kept").c_str(), &st));
  EXPECT_NE(0, kill(group, 0)) << "the child's group outlived the signal";
}

INSTANTIATE_TEST_SUITE_P(, CleanupSignals,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT},
                                           SignalCase{"Terminate", SIGTERM},
                                           SignalCase{"HangUp", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// A guard let go before the signal leaves its path to its owner.
TEST(CleanupTest, ForgetsAPathOnceItsGuardIsGone) {
  const TempTree tree;
  tree.write("done/file", "x\n");
  const pid_t pid = fork();
  if (pid == 0) {
    installSignalCleanup();
    { const RemovedOnSignal held(tree.root() + "/done"); }
    raise(SIGTERM);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM);
  struct stat st;
  EXPECT_EQ(0, lstat((tree.root() + "/done/file").c_str(), &st));
}

}  // namespace
