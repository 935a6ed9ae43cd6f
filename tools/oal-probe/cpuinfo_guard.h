/* SPDX-License-Identifier: Apache-2.0 */
/* The CPU facts of a /proc/cpuinfo text, and whether a phone's are a capture's. Static
 * functions for one unit of a program: the probe includes this file, and the tool copies the
 * part below the guard's #define into each kit's oal_kit.c. The tool's kit_guard.cpp reads the
 * same text by the same rules, and tests hold the two to one table of texts. */
#ifndef TOOLS_OAL_PROBE_CPUINFO_GUARD_H_
#define TOOLS_OAL_PROBE_CPUINFO_GUARD_H_
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A line is its first 255 bytes up to a NUL; the rest of a longer line is skipped, not read as
 * a line of its own. CPUs numbered past the slots are not listed. */
#define OAL_GUARD_LINE 256
#define OAL_GUARD_CPUS 64

/* implementer, variant, part, revision; -1 where the block has no such line or no number. */
struct oal_guard_block {
  long field[4];
};

struct oal_guard_view {
  /* own[c]: CPU c is listed with a block of its own. */
  unsigned char own[OAL_GUARD_CPUS];
  struct oal_guard_block cpu[OAL_GUARD_CPUS];
  /* Old kernels list every processor line, then one block for the CPU that reads. */
  int has_shared;
  struct oal_guard_block shared;
  int has_hardware;
  char hardware[OAL_GUARD_LINE];
};

static void oal_guard_clear(struct oal_guard_view *view) {
  int c;
  int f;
  memset(view, 0, sizeof *view);
  for (f = 0; f < 4; ++f) {
    for (c = 0; c < OAL_GUARD_CPUS; ++c) view->cpu[c].field[f] = -1;
    view->shared.field[f] = -1;
  }
}

/* The value after "KEY :", or NULL when the line is not KEY's. */
static const char *oal_guard_value(const char *line, const char *key) {
  const size_t n = strlen(key);
  if (strncmp(line, key, n) != 0) return NULL;
  line += n;
  while (*line == ' ' || *line == '\t') ++line;
  if (*line != ':') return NULL;
  ++line;
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

/* A whole number (0x for hex) up to 0x7fffffff with only blanks after it; -1 otherwise. */
static long oal_guard_number(const char *text) {
  char *end;
  long value;
  if (*text < '0' || *text > '9') return -1;
  errno = 0;
  value = strtol(text, &end, 0);
  if (errno != 0 || value > 0x7fffffffL) return -1;
  while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
  return *end == '\0' ? value : -1;
}

static const char *const oal_guard_keys[4] = {"CPU implementer", "CPU variant", "CPU part",
                                              "CPU revision"};

/* Where a block's lines go while reading: the processor lines since the last CPU fact, the
 * last CPU number, and the block the facts fill (NULL: a CPU past the slots). */
struct oal_guard_reading {
  int run;
  long last;
  struct oal_guard_block *block;
  int started;
};

static void oal_guard_line(struct oal_guard_view *view, struct oal_guard_reading *r,
                           const char *line) {
  const char *value = oal_guard_value(line, "processor");
  int f;
  size_t n;
  if (value != NULL && oal_guard_number(value) >= 0) {
    ++r->run;
    r->last = oal_guard_number(value);
    return;
  }
  for (f = 0; f < 4; ++f) {
    value = oal_guard_value(line, oal_guard_keys[f]);
    if (value == NULL) continue;
    /* One processor line before the facts: that CPU's own block. More: a shared one. No
     * processor line since the last fact: the same block goes on. */
    if (r->run == 1 && r->last < OAL_GUARD_CPUS) {
      view->own[r->last] = 1;
      r->block = &view->cpu[r->last];
    } else if (r->run == 1) {
      r->block = NULL;
    } else if (r->run > 1 || !r->started) {
      view->has_shared = 1;
      r->block = &view->shared;
    }
    r->run = 0;
    r->started = 1;
    if (r->block != NULL) r->block->field[f] = oal_guard_number(value);
    return;
  }
  value = oal_guard_value(line, "Hardware");
  if (value == NULL) return;
  n = strlen(value);
  while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t' || value[n - 1] == '\r')) --n;
  memcpy(view->hardware, value, n);
  view->hardware[n] = '\0';
  view->has_hardware = 1;
}

/* Fills view from the file at path. Returns 0, or -1 when it cannot be opened or read. */
static int oal_guard_read(const char *path, struct oal_guard_view *view) {
  struct oal_guard_reading r = {0, -1, NULL, 0};
  char line[OAL_GUARD_LINE];
  size_t n = 0;
  int ch;
  int failed;
  FILE *file = path != NULL ? fopen(path, "r") : NULL;
  oal_guard_clear(view);
  if (file == NULL) return -1;
  while ((ch = getc(file)) != EOF) {
    if (ch != '\n') {
      if (n < sizeof line - 1) line[n++] = (char)ch;
      continue;
    }
    line[n] = '\0';
    oal_guard_line(view, &r, line);
    n = 0;
  }
  if (n > 0) {
    line[n] = '\0';
    oal_guard_line(view, &r, line);
  }
  failed = ferror(file);
  fclose(file);
  return failed ? -1 : 0;
}

/* Whether a view holds any CPU fact at all. */
static int oal_guard_has_facts(const struct oal_guard_view *view) {
  int c;
  for (c = 0; c < OAL_GUARD_CPUS; ++c) {
    if (view->own[c]) return 1;
  }
  return view->has_shared;
}

static int oal_guard_same(const struct oal_guard_block *a, const struct oal_guard_block *b) {
  return memcmp(a->field, b->field, sizeof a->field) == 0;
}

/* Whether the phone's view is the capture's: a CPU with a block of its own in both (or a
 * shared block in both), every CPU in both alike, a shared block's part one the capture saw,
 * and the Hardware lines alike where both have one. A CPU in one view only is offline in the
 * other, which is no mismatch. */
static int oal_guard_match(const struct oal_guard_view *capture,
                           const struct oal_guard_view *phone) {
  int both = 0;
  int c;
  if (!oal_guard_has_facts(capture)) return 1;
  for (c = 0; c < OAL_GUARD_CPUS; ++c) {
    if (!capture->own[c] || !phone->own[c]) continue;
    if (!oal_guard_same(&capture->cpu[c], &phone->cpu[c])) return 0;
    both = 1;
  }
  if (phone->has_shared) {
    int seen = capture->has_shared && capture->shared.field[2] == phone->shared.field[2];
    for (c = 0; c < OAL_GUARD_CPUS && !seen; ++c) {
      seen = capture->own[c] && capture->cpu[c].field[2] == phone->shared.field[2];
    }
    if (!seen) return 0;
    if (capture->has_shared) both = 1;
  }
  if (capture->has_hardware && phone->has_hardware &&
      strcmp(capture->hardware, phone->hardware) != 0) {
    return 0;
  }
  return both;
}

#endif /* TOOLS_OAL_PROBE_CPUINFO_GUARD_H_ */
