/* SPDX-License-Identifier: Apache-2.0 */
/* oal-probe [--root DIR] [--overlay DIR]: the library's CPU query as a codec makes it, through
 * the negotiated table's slot 14, on the machine it runs on. Prints one JSON object with the
 * result and the record as oal-cpuinfo show --json prints them. The exit status: 0 when the
 * query returns 0, 1 when it fails, 2 for wrong usage or a kernel file that could block the
 * read (a FIFO, a device) or, with --root, lies outside the tree. */
#include "probe.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "jpeg_oal.h"

static int usage(const char *why) {
  fprintf(stderr, "oal-probe: %s\nusage: oal-probe [--root DIR] [--overlay DIR]\n", why);
  return 2;
}

int main(int argc, char **argv) {
  const char *root = NULL;
  const char *over = NULL;
  jpeg_oal_funcs funcs;
  VCodecCPUInfo info;
  int32_t negotiated;
  int32_t result;
  int k;
  for (k = 1; k < argc; ++k) {
    const char **value = strcmp(argv[k], "--root") == 0      ? &root
                         : strcmp(argv[k], "--overlay") == 0 ? &over
                                                             : NULL;
    if (value == NULL) return usage("unknown argument");
    if (k + 1 >= argc || argv[k + 1][0] == '\0') return usage("an option needs a folder");
    *value = argv[++k];
  }
  probe_gather_entries();
  if (root != NULL && probe_re_root(root) != 0) return 2;
  if (over != NULL && probe_overlay(over) != 0) return 2;
  memset(&funcs, 0, sizeof funcs);
  negotiated = jpeg_queryOAL(JPEG_OAL_VERSION, (int32_t)sizeof funcs, &funcs);
  if (negotiated != JPEG_OAL_OK) {
    fprintf(stderr, "oal-probe: the negotiation returned %d\n", (int)negotiated);
    return 1;
  }
  /* A pattern, so that what the query leaves is its own. */
  memset(&info, 0xA5, sizeof info);
  result = funcs.oal_query_cpu_info(&info);
  probe_print_report(result, &info);
  if (fflush(stdout) != 0) return 1;
  return result == 0 ? 0 : 1;
}
