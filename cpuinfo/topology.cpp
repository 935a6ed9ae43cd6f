// SPDX-License-Identifier: Apache-2.0
// The cluster topology: how many clusters, the big.LITTLE flag, each cluster's CPUs.
#include <stdint.h>
#include <stdio.h>

#include "cpuinfo/kernel_file.h"
#include "jpeg_oal.h"

namespace {

// Only CPUs 0..15 are counted; the upper half of a mask is stored but never a CPU.
int32_t countCpus(uint32_t mask) {
  int32_t count = 0;
  for (uint32_t bits = mask & 0xffffu; bits != 0; bits &= bits - 1) ++count;
  return count;
}

// Stores one "%x" from the file into *mask. Returns false if the file cannot be opened.
bool readMask(const char* path, uint32_t* mask) {
  KernelFile file(path);
  if (!file) return false;
  [[maybe_unused]] const int converted = fscanf(file.get(), "%x", mask);
  return true;
}

// Reads "cluster0: f" lines, a word and a mask each, up to the first that does not convert;
// clusters without an entry keep their masks. Returns false if the file cannot be opened.
bool readClusterMasks(VCodecCPUInfo* info) {
  KernelFile file(path_cpus_per_cluster);
  if (!file) return false;
  for (int32_t i = 0; i < info->nr_clusters; ++i) {
    if (fscanf(file.get(), "%*s %x", &info->cpumask[i]) != 1) break;
  }
  return true;
}

}  // namespace

// The single-value reads are not tested (their counts are unused on purpose): a field that does
// not convert keeps its value.
int32_t VCodecQueryCPUTopoInfo(VCodecCPUInfo* info) {
  {
    KernelFile file(path_is_big_little);
    if (!file) return -1;
    [[maybe_unused]] const int converted = fscanf(file.get(), "%d", &info->is_big_little);
  }
  {
    KernelFile file(path_nr_clusters);
    if (!file) return -1;
    [[maybe_unused]] const int converted = fscanf(file.get(), "%d", &info->nr_clusters);
  }
  if (info->nr_clusters < 1 || info->nr_clusters > VCODEC_MAX_CLUSTERS) return -1;

  if (!readClusterMasks(info)) {
    if (info->is_big_little == 0) {
      if (!readMask(path_little_cpumask, &info->cpumask[0])) return -1;
    } else {
      // Only the little and the big cluster have a mask file; a third cluster fails.
      for (int32_t i = 0; i < info->nr_clusters; ++i) {
        const char* const maskFiles[] = {path_little_cpumask, path_big_cpumask};
        if (!readMask(pathEntry(maskFiles, i), &info->cpumask[i])) return -1;
      }
    }
  }

  // Kernels that are not big.LITTLE may report all eight CPUs as the little cluster.
  if (info->is_big_little == 0 && info->nr_clusters >= 2 && info->cpumask[0] == 0xffu) {
    info->cpumask[0] = 0x0fu;
    info->cpumask[1] = 0xf0u;
  }

  for (int32_t i = 0; i < info->nr_clusters; ++i) info->nr_cpus[i] = countCpus(info->cpumask[i]);
  return 0;
}
