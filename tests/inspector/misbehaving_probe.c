// SPDX-License-Identifier: Apache-2.0
// A probe of the phone's own machine that misbehaves there, as verify must tell: it crashes
// (PROBE_CRASHES), prints whatever follows a last "\nOALANSWER\n" in its own file
// (PROBE_ANSWERS: a test appends an answer to a copy of it), or kills every process it may,
// the phone's shell among them.
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#ifdef PROBE_ANSWERS
#include <stdlib.h>

// The whole of the file at path, in a buffer the caller frees; NULL when it cannot be read.
static char *readAll(const char *path, size_t *size) {
  FILE *file = fopen(path, "rb");
  char *bytes = NULL;
  long n;
  if (file == NULL) return NULL;
  if (fseek(file, 0, SEEK_END) == 0 && (n = ftell(file)) > 0 && fseek(file, 0, SEEK_SET) == 0 &&
      (bytes = malloc((size_t)n)) != NULL && fread(bytes, 1, (size_t)n, file) != (size_t)n) {
    free(bytes);
    bytes = NULL;
  }
  if (bytes != NULL) *size = (size_t)n;
  fclose(file);
  return bytes;
}
#endif

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
#if defined(PROBE_CRASHES)
  // A sanitizer's build catches SIGSEGV itself and exits 1: the crash must be the kernel's.
  signal(SIGSEGV, SIG_DFL);
  raise(SIGSEGV);
#elif defined(PROBE_ANSWERS)
  static const char kMarker[] = "\nOALANSWER\n";
  size_t size = 0;
  char *bytes = readAll(argv[0], &size);
  const char *answer = NULL;
  size_t k;
  if (bytes == NULL) return 3;
  for (k = 0; k + sizeof kMarker - 1 <= size; ++k) {
    if (memcmp(bytes + k, kMarker, sizeof kMarker - 1) == 0)
      answer = bytes + k + sizeof kMarker - 1;
  }
  if (answer != NULL) fwrite(answer, 1, size - (size_t)(answer - bytes), stdout);
  free(bytes);
  return answer != NULL ? 0 : 3;
#else
  kill(-1, SIGKILL);
#endif
  return 0;
}
