/* SPDX-License-Identifier: Apache-2.0 */
/* The kit's C reader of /proc/cpuinfo on one text, printed as the tool's IDENTITY, or the
 * guard's verdict on a capture and a phone; guard_shapes.cpp does the same with the tool's.
 * usage: guard_shapes_c identity FILE | match CAPTURE PHONE */
#include <stdio.h>
#include <string.h>

#include "cpuinfo_guard.h"

static void print_fields(const struct oal_guard_block *b) {
  printf("%ld %ld %ld %ld\n", b->field[0], b->field[1], b->field[2], b->field[3]);
}

int main(int argc, char **argv) {
  struct oal_guard_view a;
  struct oal_guard_view b;
  int c;
  if (argc == 3 && strcmp(argv[1], "identity") == 0) {
    if (oal_guard_read(argv[2], &a) != 0) return 1;
    printf("oal-cpuinfo-identity 1\n");
    for (c = 0; c < OAL_GUARD_CPUS; ++c) {
      if (!a.own[c]) continue;
      printf("cpu %d ", c);
      print_fields(&a.cpu[c]);
    }
    if (a.has_shared) {
      printf("shared ");
      print_fields(&a.shared);
    }
    if (a.has_hardware) printf("hardware %s\n", a.hardware);
    return 0;
  }
  if (argc == 4 && strcmp(argv[1], "match") == 0) {
    if (oal_guard_read(argv[2], &a) != 0 || oal_guard_read(argv[3], &b) != 0) return 1;
    printf("%s\n", oal_guard_match(&a, &b) ? "match" : "other");
    return 0;
  }
  fprintf(stderr, "usage: guard_shapes_c identity FILE | match CAPTURE PHONE\n");
  return 2;
}
