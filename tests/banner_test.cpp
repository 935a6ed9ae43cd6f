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
    _exit(rc >= 0 && rc < 256 ? rc : 255);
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
  EXPECT_EQ("[version ] libjpeg-mirel-oal release on W1921.4\n", bannerOfAChild(&result));
  // puts returns a non-negative number on success.
  EXPECT_GE(result, 0);
  EXPECT_NE(255, result);
}

}  // namespace
