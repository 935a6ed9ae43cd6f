// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "jpeg_oal.h"

namespace {

// What version() writes to standard output, from a child process, and its result.
std::string bannerOfAChild(int* result) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    const int rc = version();
    fflush(stdout);
    // The same line through puts itself must give the same result; the banner's second copy
    // goes to the pipe too and is cut off by the caller.
    const int same = puts("[version ] libjpeg-mirel-oal release on W1921.4");
    fflush(stdout);
    _exit(rc != same ? 254 : rc >= 0 && rc < 254 ? rc : 255);
  }
  close(pipeFds[1]);
  std::string out;
  char chunk[256];
  for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) {
    out.append(chunk, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  *result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(BannerTest, WritesExactlyTheBannerLine) {
  int result = -1;
  const std::string line = "[version ] libjpeg-mirel-oal release on W1921.4\n";
  EXPECT_EQ(line + line, bannerOfAChild(&result));
  // version() returns what puts returned for its line, and that is not negative.
  EXPECT_NE(254, result) << "version() did not return what puts returns for the same line";
  EXPECT_GE(result, 0);
  EXPECT_NE(255, result);
}

}  // namespace
