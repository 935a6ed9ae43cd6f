/* SPDX-License-Identifier: Apache-2.0 */
#include <stdio.h>

#include "probe.h"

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
void probe_print_report(int32_t result, const VCodecCPUInfo *info) {
  int32_t i;
  int32_t j;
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
