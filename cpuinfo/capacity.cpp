// SPDX-License-Identifier: Apache-2.0
// Capacity ranking: dense ranks from 1, by core model and then by first frequency.
#include <stdint.h>
#include <stdlib.h>

#include "jpeg_oal.h"

namespace {

// The model of the first CPU of mask that gives one, walking up from bit 0; -1 if none does.
int32_t clusterModel(uint32_t mask) {
  for (int32_t cpu = 0; cpu < 32; ++cpu) {
    if (((mask >> cpu) & 1u) == 0) continue;
    const int32_t model = getProcessor(cpu);
    if (model != -1) return model;
  }
  return -1;
}

}  // namespace

// Orders two sort entries by model, then by first frequency; the cluster takes no part.
int compareCapacity(const void* a, const void* b) {
  const CapacityEntry* left = static_cast<const CapacityEntry*>(a);
  const CapacityEntry* right = static_cast<const CapacityEntry*>(b);
  if (left->model != right->model) return left->model < right->model ? -1 : 1;
  if (left->top_freq != right->top_freq) return left->top_freq < right->top_freq ? -1 : 1;
  return 0;
}

// Writes capacity only on success: a cluster without a model fails before any rank is set.
int32_t VCodecQueryCPUCapacity(VCodecCPUInfo* info) {
  const int32_t n = info->nr_clusters;
  if (n == 1) {
    info->capacity[0] = 1;
    return 0;
  }
  if (n < 1 || n > VCODEC_MAX_CLUSTERS) return -1;

  CapacityEntry entries[VCODEC_MAX_CLUSTERS];
  for (int32_t i = 0; i < n; ++i) {
    entries[i].cluster = i;
    entries[i].top_freq = info->opp_table[i][0];
    entries[i].model = clusterModel(info->cpumask[i]);
    if (entries[i].model == -1) return -1;
  }

  // qsort is not stable; equal keys get equal ranks, so their order does not matter.
  qsort(entries, static_cast<size_t>(n), sizeof entries[0], compareCapacity);
  int32_t rank = 1;
  info->capacity[entries[0].cluster] = rank;
  for (int32_t k = 1; k < n; ++k) {
    const CapacityEntry& before = entries[k - 1];
    if (entries[k].model != before.model || entries[k].top_freq != before.top_freq) ++rank;
    info->capacity[entries[k].cluster] = rank;
  }
  return 0;
}
