// SPDX-License-Identifier: Apache-2.0
#include "print/standard_output.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

// The first failure's errno: later writes may fail for another reason, or seem to succeed.
int firstError = 0;
// The stream stdout was before: CLI11's help goes through std::cout, which still writes there.
FILE* original = nullptr;

ssize_t writeOut(void* /*cookie*/, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(STDOUT_FILENO, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      if (firstError == 0) firstError = errno;
      return done > 0 ? ssize_t(done) : -1;
    }
    done += size_t(n);
  }
  return ssize_t(done);
}

// 0, or why stream lost some of what was printed to it.
int flushError(FILE* stream) {
  const bool failed = ferror(stream) != 0;
  if (fflush(stream) != 0 || failed) return errno != 0 ? errno : EIO;
  return 0;
}

}  // namespace

void watchStandardOutput() {
  FILE* watched = fopencookie(nullptr, "w", {nullptr, writeOut, nullptr, nullptr});
  if (watched == nullptr) return;
  // A terminal sees each line as it comes, as with the stdout it replaces.
  setvbuf(watched, nullptr, isatty(STDOUT_FILENO) != 0 ? _IOLBF : _IOFBF, BUFSIZ);
  original = stdout;
  stdout = watched;
}

int flushedStandardOutput(int status) {
  const int replaced = flushError(stdout);
  const int error = firstError != 0       ? firstError
                    : replaced != 0       ? replaced
                    : original != nullptr ? flushError(original)
                                          : 0;
  if (error == 0) return status;
  fprintf(stderr, "oal-cpuinfo: cannot write standard output: %s\n", strerror(error));
  return 1;
}
