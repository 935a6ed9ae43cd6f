// SPDX-License-Identifier: Apache-2.0
// The power-manager reading that VCodecQueryOPPTableFromPPM and the query share; never
// installed.
#ifndef CPUINFO_OPP_TABLE_H_
#define CPUINFO_OPP_TABLE_H_

#include <stdint.h>

#include "cpuinfo/kernel_file.h"
#include "jpeg_oal.h"

// Fills each cluster from its power-manager dump, from cluster 0 on. Returns false at the first
// dump that cannot be opened (a fifth cluster has none), whose count is then 0 if it has one;
// what the caller does then is its own.
inline bool readPowerManagerDumps(VCodecCPUInfo* info) {
  for (int32_t i = 0; i < info->nr_clusters; ++i) {
    if (i >= VCODEC_MAX_CLUSTERS) return false;
    info->nr_opps[i] = 0;
    KernelFile file(pathEntry(path_ppm_cluster_freq_table, i));
    if (!file) return false;
    readValueList(file.get(), info->opp_table[i], &info->nr_opps[i]);
  }
  return true;
}

#endif  // CPUINFO_OPP_TABLE_H_
