/* SPDX-License-Identifier: Apache-2.0 */
#define _XOPEN_SOURCE 700 /* NOLINT(bugprone-reserved-identifier): for realpath */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "jpeg_oal_paths.h"
#include "probe.h"

/* Every path entry of the library, and the path it held when it was noted. */
const char **probe_entries[JPEG_OAL_PATH_ENTRIES];
const char *probe_kernel_paths[JPEG_OAL_PATH_ENTRIES];
const int probe_entry_count = JPEG_OAL_PATH_ENTRIES;

void probe_gather_entries(void) {
  size_t n = 0;
  size_t k;
#define GATHER_TABLE(name, count)                  \
  for (k = 0; k < (size_t)(count); ++k) {          \
    probe_entries[n] = (const char **)&(name) + k; \
    probe_kernel_paths[n] = *probe_entries[n];     \
    ++n;                                           \
  }
  JPEG_OAL_PATH_TABLES(GATHER_TABLE)
#undef GATHER_TABLE
}

/* Every path joined() made, held here for the rest of the run: an entry pointed elsewhere
   later (by the overlay, or by a kit) leaves its string owned, not lost. */
static char *owned[2 * JPEG_OAL_PATH_ENTRIES];
static size_t owned_count;

/* dir + path in storage of its own, which lasts for the rest of the run. */
static const char *joined(const char *dir, const char *path) {
  const size_t length = strlen(dir) + strlen(path) + 1;
  char *out = owned_count < sizeof owned / sizeof owned[0] ? malloc(length) : NULL;
  if (out == NULL) {
    fprintf(stderr, "oal-probe: out of memory\n");
    exit(1);
  }
  snprintf(out, length, "%s%s", dir, path);
  owned[owned_count++] = out;
  return out;
}

/* 0 when path is missing, a regular file or a folder, inside root's real path when root is
   given; else says why on stderr and returns -1. A FIFO or a device (a link to /dev/zero)
   would block or never end the read; a folder fails it at once, as oal-cpuinfo's reads do. */
static int refused(const char *path, const char *root) {
  struct stat st;
  char *real;
  int outside;
  if (stat(path, &st) != 0) return 0;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "oal-probe: %s is not a regular file\n", path);
    return -1;
  }
  if (root == NULL) return 0;
  real = realpath(path, NULL);
  outside = real == NULL || strncmp(real, root, strlen(root)) != 0 || real[strlen(root)] != '/';
  free(real);
  if (outside) fprintf(stderr, "oal-probe: %s is a link that leaves the tree\n", path);
  return outside ? -1 : 0;
}

int probe_re_root(const char *root) {
  size_t n;
  char *real = realpath(root, NULL);
  int rc = 0;
  if (real == NULL) {
    fprintf(stderr, "oal-probe: %s: %s\n", root, strerror(errno));
    return 2;
  }
  for (n = 0; n < JPEG_OAL_PATH_ENTRIES && rc == 0; ++n) {
    if (probe_kernel_paths[n] != NULL && probe_kernel_paths[n][0] == '/') {
      *probe_entries[n] = joined(root, probe_kernel_paths[n]);
      if (refused(*probe_entries[n], strcmp(real, "/") == 0 ? "" : real) != 0) rc = 2;
    }
  }
  free(real);
  return rc;
}

int probe_overlay(const char *dir) {
  size_t n;
  struct stat st;
  for (n = 0; n < JPEG_OAL_PATH_ENTRIES; ++n) {
    const char *path;
    if (probe_kernel_paths[n] == NULL || probe_kernel_paths[n][0] != '/') continue;
    path = joined(dir, probe_kernel_paths[n]);
    if (stat(path, &st) == 0) {
      if (refused(path, NULL) != 0) return 2;
      *probe_entries[n] = path;
    } else {
      free(owned[--owned_count]);
    }
  }
  return 0;
}
