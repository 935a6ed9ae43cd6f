/* SPDX-License-Identifier: Apache-2.0 */
/* oal-probe [--root DIR] [--overlay DIR] [--kit DIR]: the library's CPU query as a codec makes
 * it, through the negotiated table's slot 14, on the machine it runs on. Prints one JSON object
 * with the result and the record as oal-cpuinfo show --json prints them. --kit overlays a kit's
 * files/ once its IDENTITY matches /proc/cpuinfo. The exit status: 0 when the query returns 0,
 * 1 when it fails, 2 for wrong usage or a kernel file that could block the read (a FIFO, a
 * device) or, with --root, lies outside the tree, 3 when the kit is for another phone, 4 when
 * that cannot be checked. */
#include "probe.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cpuinfo_guard.h"
#include "jpeg_oal.h"

static int usage(const char *why) {
  fprintf(stderr, "oal-probe: %s\nusage: oal-probe [--root DIR] [--overlay DIR] [--kit DIR]\n",
          why);
  return 2;
}

/* dir + name in out, which holds size bytes; NULL when it does not fit. */
static const char *join(char *out, size_t size, const char *dir, const char *name) {
  if (strlen(dir) + strlen(name) >= size) return NULL;
  strcpy(out, dir);
  strcat(out, name);
  return out;
}

/* The view a kit's IDENTITY states: "cpu N I V P R", "shared I V P R", "hardware TEXT" lines
 * after its first. Returns 0, or -1 when it cannot be read or a line is not one of these. */
static int read_identity(const char *path, struct oal_guard_view *view) {
  char line[2 * OAL_GUARD_LINE];
  long f[5];
  int ok = 1;
  FILE *file = path != NULL ? fopen(path, "r") : NULL;
  oal_guard_clear(view);
  if (file == NULL) return -1;
  if (fgets(line, sizeof line, file) == NULL || strcmp(line, "oal-cpuinfo-identity 1\n") != 0) {
    ok = 0;
  }
  while (ok && fgets(line, sizeof line, file) != NULL) {
    const size_t n = strlen(line);
    char end;
    /* A line cut short by the buffer is no line of the file's. */
    const int whole = n > 0 && line[n - 1] == '\n';
    if (whole && strncmp(line, "hardware ", 9) == 0 && n - 9 <= OAL_GUARD_LINE) {
      memcpy(view->hardware, line + 9, n - 10);
      view->hardware[n - 10] = '\0';
      view->has_hardware = 1;
    } else if (whole &&
               sscanf(line, "cpu %ld %ld %ld %ld %ld%c", &f[0], &f[1], &f[2], &f[3], &f[4], &end) ==
                   6 &&
               end == '\n' && f[0] >= 0 && f[0] < OAL_GUARD_CPUS) {
      view->own[f[0]] = 1;
      memcpy(view->cpu[f[0]].field, f + 1, sizeof view->cpu[f[0]].field);
    } else if (whole &&
               sscanf(line, "shared %ld %ld %ld %ld%c", &f[0], &f[1], &f[2], &f[3], &end) == 5 &&
               end == '\n') {
      view->has_shared = 1;
      memcpy(view->shared.field, f, sizeof view->shared.field);
    } else {
      ok = 0;
    }
  }
  if (ferror(file)) ok = 0;
  fclose(file);
  return ok ? 0 : -1;
}

/* 0 when the kit in dir is for the phone whose /proc/cpuinfo path_cpuinfo names (or, where
 * that cannot be read, the kit's own copy); 3 or 4 as the usage says, with why. */
static int check_kit(const char *dir) {
  char path[4096];
  struct oal_guard_view capture;
  struct oal_guard_view phone;
  if (read_identity(join(path, sizeof path, dir, "/IDENTITY"), &capture) != 0) {
    fprintf(stderr, "oal-probe: cannot check the kit: %s/IDENTITY cannot be read\n", dir);
    return 4;
  }
  /* A capture without CPU facts: the kit checks nothing, as its oal_kit.c does. */
  if (!oal_guard_has_facts(&capture)) return 0;
  if (oal_guard_read(path_cpuinfo, &phone) != 0 &&
      oal_guard_read(join(path, sizeof path, dir, "/files/proc/cpuinfo"), &phone) != 0) {
    fprintf(stderr, "oal-probe: cannot check the kit: %s cannot be read\n",
            path_cpuinfo != NULL ? path_cpuinfo : "path_cpuinfo");
    return 4;
  }
  if (!oal_guard_match(&capture, &phone)) {
    fprintf(stderr, "oal-probe: the kit is for another phone: %s differs from %s/IDENTITY\n",
            path_cpuinfo != NULL ? path_cpuinfo : "path_cpuinfo", dir);
    return 3;
  }
  return 0;
}

/* The path tables below root, over the overlay, then over the kit's files once it is for this
 * phone. 0, or the exit status. */
static int point_tables(const char *root, const char *over, const char *kit) {
  char files[4096];
  int checked;
  if (root != NULL && probe_re_root(root) != 0) return 2;
  if (over != NULL && probe_overlay(over) != 0) return 2;
  if (kit == NULL) return 0;
  checked = check_kit(kit);
  if (checked != 0) return checked;
  if (join(files, sizeof files, kit, "/files") == NULL)
    return usage("the kit's folder is too long");
  return probe_overlay(files) != 0 ? 2 : 0;
}

int main(int argc, char **argv) {
  const char *root = NULL;
  const char *over = NULL;
  const char *kit = NULL;
  jpeg_oal_funcs funcs;
  VCodecCPUInfo info;
  int32_t negotiated;
  int32_t result;
  int k;
  for (k = 1; k < argc; ++k) {
    const char **value = strcmp(argv[k], "--root") == 0      ? &root
                         : strcmp(argv[k], "--overlay") == 0 ? &over
                         : strcmp(argv[k], "--kit") == 0     ? &kit
                                                             : NULL;
    if (value == NULL) return usage("unknown argument");
    if (k + 1 >= argc || argv[k + 1][0] == '\0') return usage("an option needs a folder");
    *value = argv[++k];
  }
  probe_gather_entries();
  k = point_tables(root, over, kit);
  if (k != 0) return k;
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
