// SPDX-License-Identifier: Apache-2.0
// The child process that reads a policy first, and the parent that waits for its words.
#include "selinux/policy_child.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace {

// The bytes of the address space this process holds now.
size_t addressSpace() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void limit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit current;
  if (getrlimit(resource, &current) != 0) return;
  const struct rlimit wanted = {std::min(soft, current.rlim_max), std::min(hard, current.rlim_max)};
  setrlimit(resource, &wanted);
}

double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The child's side: the limits, the read, its words on fd, and an exit status that says
// whether it read.
[[noreturn]] void readAsChild(const std::string& bytes, const PolicyLimits& limits, ReadPolicy read,
                              size_t held, int fd) {
  // The tool's own cleanup belongs to the parent; the child dies with it.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const auto cpu = static_cast<rlim_t>(limits.cpu_seconds);
  limit(RLIMIT_CORE, 0, 0);
  limit(RLIMIT_CPU, cpu, cpu + 1);
  limit(RLIMIT_AS, held + limits.memory, held + limits.memory);
  std::string words;
  errno = 0;
  const bool ok = read(bytes, words);
  // A count that asks for more than the limit fails an allocation, whatever libsepol says.
  if (!ok && errno == ENOMEM) {
    words = "reading it needs more than " + std::to_string(limits.memory >> 20) + " MiB";
  }
  for (size_t at = 0; at < words.size();) {
    const ssize_t n = write(fd, words.data() + at, words.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  _exit(ok ? 0 : 1);
}

// What the child says on fd until it closes it, at most 4 KiB kept: 0, or -1 when the deadline
// passes first, or the errno of a poll that failed.
int childWords(int fd, int deadlineSeconds, std::string& words) {
  const double deadline = now() + deadlineSeconds;
  for (;;) {
    const double left = deadline - now();
    if (left <= 0) return -1;
    struct pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left * 1000) + 1);
    // Only a signal's interruption passes: any other failure would come again at once.
    if (ready < 0 && errno != EINTR) return errno;
    if (ready <= 0) continue;
    char chunk[512];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    if (words.size() < 4096) words.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace

bool readsWithinLimits(const std::string& bytes, const PolicyLimits& limits, ReadPolicy read,
                       std::string& why) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    why = std::string("cannot start a process to read it: ") + strerror(errno);
    return false;
  }
  const size_t held = addressSpace();
  const pid_t child = fork();
  const int forkError = errno;
  if (child == 0) {
    close(fds[0]);
    readAsChild(bytes, limits, read, held, fds[1]);
  }
  close(fds[1]);
  if (child < 0) {
    why = std::string("cannot start a process to read it: ") + strerror(forkError);
    close(fds[0]);
    return false;
  }
  std::string words;
  const int heard = childWords(fds[0], limits.deadline_seconds, words);
  close(fds[0]);
  if (heard != 0) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (heard < 0) {
    why = "reading it took longer than " + std::to_string(limits.deadline_seconds) + " s";
    return false;
  }
  if (heard > 0) {
    why = std::string("cannot wait for the process that reads it: ") + strerror(heard);
    return false;
  }
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    why = sig == SIGXCPU || sig == SIGKILL
              ? "reading it took more than " + std::to_string(limits.cpu_seconds) + " s of CPU"
              : std::string("libsepol stopped reading it: ") + strsignal(sig);
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  why = words.empty() ? "not a binary SELinux policy" : words;
  return false;
}
