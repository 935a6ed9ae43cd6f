// SPDX-License-Identifier: Apache-2.0
// Runs a command and prints its wall time and peak resident memory, from the kernel's own
// accounting of the child (wait4), so that no sampling can miss the peak.
// usage: maxrss COMMAND [ARG...]   prints "exit N, S.SS s, M.M MiB" on standard error
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: maxrss COMMAND [ARG...]\n");
    return 2;
  }
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    perror(argv[1]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double seconds =
      (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // ru_maxrss is in KiB on Linux.
  fprintf(stderr, "exit %d, %.2f s, %.1f MiB\n", code, seconds, (double)usage.ru_maxrss / 1024.0);
  return code;
}
