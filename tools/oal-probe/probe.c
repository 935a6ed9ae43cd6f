/* SPDX-License-Identifier: Apache-2.0 */
/* oal-probe [--root DIR] [--overlay DIR]: the library's CPU query as a codec makes it, through
 * the negotiated table's slot 14, on the machine it runs on. Prints one JSON object with the
 * result and the record as oal-cpuinfo show --json prints them. The exit status: 0 when the
 * query returns 0, 1 when it fails, 2 for wrong usage. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "jpeg_oal.h"
#include "jpeg_oal_paths.h"

/* Every path entry of the library, and the path it held when the probe started. */
static const char **entries[JPEG_OAL_PATH_ENTRIES];
static const char *kernel_paths[JPEG_OAL_PATH_ENTRIES];

static void gather_entries(void) {
  size_t n = 0;
  size_t k;
#define GATHER_TABLE(name, count)                              \
  for (k = 0; k < (size_t)(count); ++k) {                      \
    entries[n] = (const char **)&(name) + k;                   \
    kernel_paths[n] = *entries[n];                             \
    ++n;                                                       \
  }
  JPEG_OAL_PATH_TABLES(GATHER_TABLE)
#undef GATHER_TABLE
}

/* dir + path in storage of its own, which the entry keeps for the rest of the run. */
static const char *joined(const char *dir, const char *path) {
  const size_t length = strlen(dir) + strlen(path) + 1;
  char *out = malloc(length);
  if (out == NULL) {
    fprintf(stderr, "oal-probe: out of memory\n");
    exit(1);
  }
  snprintf(out, length, "%s%s", dir, path);
  return out;
}

/* --root: every absolute entry reads root + its path; null and empty entries stay. */
static void re_root(const char *root) {
  size_t n;
  for (n = 0; n < JPEG_OAL_PATH_ENTRIES; ++n) {
    if (kernel_paths[n] != NULL && kernel_paths[n][0] == '/') {
      *entries[n] = joined(root, kernel_paths[n]);
    }
  }
}

/* --overlay: every entry whose kernel path names a file below dir reads that file instead, as
 * a kit's oal_kit_apply points its entries. */
static void overlay(const char *dir) {
  size_t n;
  struct stat st;
  for (n = 0; n < JPEG_OAL_PATH_ENTRIES; ++n) {
    const char *path;
    if (kernel_paths[n] == NULL || kernel_paths[n][0] != '/') continue;
    path = joined(dir, kernel_paths[n]);
    if (stat(path, &st) == 0) {
      *entries[n] = path;
    } else {
      free((void *)path);
    }
  }
}

static const char *result_name(int32_t result) {
  switch (result) {
    case 0: return "ok";
    case VCODEC_CPUINFO_ERR_NO_RECORD: return "VCODEC_CPUINFO_ERR_NO_RECORD";
    case VCODEC_CPUINFO_ERR_TOPOLOGY: return "VCODEC_CPUINFO_ERR_TOPOLOGY";
    case VCODEC_CPUINFO_ERR_OPP_TABLE: return "VCODEC_CPUINFO_ERR_OPP_TABLE";
    case VCODEC_CPUINFO_ERR_CAPACITY: return "VCODEC_CPUINFO_ERR_CAPACITY";
    default: return "unknown result";
  }
}

static int32_t held(int32_t value, int32_t most) {
  return value < 0 ? 0 : value > most ? most : value;
}

/* As the tool prints JSON, two spaces a level: an empty list is [], and the record shows
 * nr_clusters held to 0..4 clusters and nr_opps held to 0..32 operating points. */
static void print_report(int32_t result, const VCodecCPUInfo *info) {
  int32_t i, j;
  const int32_t clusters = held(info->nr_clusters, VCODEC_MAX_CLUSTERS);
  printf("{\n  \"schema\": \"oal-cpuinfo/2\",\n  \"result\": %d,\n  \"result_name\": \"%s\",\n",
         (int)result, result_name(result));
  printf("  \"record\": {\n    \"nr_clusters\": %d,\n    \"is_big_little\": %d,\n",
         (int)info->nr_clusters, (int)info->is_big_little);
  printf("    \"clusters\": %s", clusters == 0 ? "[]\n" : "[\n");
  for (i = 0; i < clusters; ++i) {
    const int32_t opps = held(info->nr_opps[i], VCODEC_MAX_OPP_NUM);
    printf("      {\n        \"cpumask\": %u,\n        \"nr_cpus\": %d,\n",
           (unsigned)info->cpumask[i], (int)info->nr_cpus[i]);
    printf("        \"nr_opps\": %d,\n        \"opp_table\": %s", (int)info->nr_opps[i],
           opps == 0 ? "[]" : "[\n");
    for (j = 0; j < opps; ++j) {
      printf("          %d%s\n", (int)info->opp_table[i][j], j + 1 < opps ? "," : "");
    }
    printf("%s,\n        \"capacity\": %d\n      }%s\n", opps == 0 ? "" : "        ]",
           (int)info->capacity[i], i + 1 < clusters ? "," : "");
  }
  printf("%s  }\n}\n", clusters == 0 ? "" : "    ]\n");
}

static int usage(const char *why) {
  fprintf(stderr, "oal-probe: %s\nusage: oal-probe [--root DIR] [--overlay DIR]\n", why);
  return 2;
}

int main(int argc, char **argv) {
  const char *root = NULL;
  const char *over = NULL;
  jpeg_oal_funcs funcs;
  VCodecCPUInfo info;
  int32_t negotiated, result;
  int k;
  for (k = 1; k < argc; ++k) {
    const char **value = strcmp(argv[k], "--root") == 0      ? &root
                         : strcmp(argv[k], "--overlay") == 0 ? &over
                                                             : NULL;
    if (value == NULL) return usage("unknown argument");
    if (k + 1 >= argc || argv[k + 1][0] == '\0') return usage("an option needs a folder");
    *value = argv[++k];
  }
  gather_entries();
  if (root != NULL) re_root(root);
  if (over != NULL) overlay(over);
  memset(&funcs, 0, sizeof funcs);
  negotiated = jpeg_queryOAL(JPEG_OAL_VERSION, (int32_t)sizeof funcs, &funcs);
  if (negotiated != JPEG_OAL_OK) {
    fprintf(stderr, "oal-probe: the negotiation returned %d\n", (int)negotiated);
    return 1;
  }
  /* A pattern, so that what the query leaves is its own. */
  memset(&info, 0xA5, sizeof info);
  result = funcs.oal_query_cpu_info(&info);
  print_report(result, &info);
  if (fflush(stdout) != 0) return 1;
  return result == 0 ? 0 : 1;
}
