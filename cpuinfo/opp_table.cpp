// SPDX-License-Identifier: Apache-2.0
// The operating-point readers: each cluster's frequencies from one kernel source.
#include "cpuinfo/opp_table.h"

#include <stdint.h>
#include <stdio.h>

#include "cpuinfo/kernel_file.h"
#include "jpeg_oal.h"

namespace {

// The lowest CPU of a mask. A mask of 0 leaves the first CPU at 0, so such a cluster reads
// CPU 0's files.
int32_t firstCpu(uint32_t mask) {
  for (int32_t cpu = 0; cpu < 32; ++cpu) {
    if (((mask >> cpu) & 1u) != 0) return cpu;
  }
  return 0;
}

// Whether one of the first 32 values of an affected-CPU list is cpu. A value that does not
// convert still counts as a read, and every read after it fails as well.
bool listsCpu(FILE* file, int32_t cpu) {
  for (int32_t k = 0; k < VCODEC_MAX_OPP_NUM; ++k) {
    int32_t value = 0;
    if (fscanf(file, "%d", &value) == 1 && value == cpu) return true;
  }
  return false;
}

// Reads the frequency list of cluster i from the files of CPU cpu. Returns false if a file
// cannot be opened or the CPU is missing from its own affected-CPU list.
bool readScalingFrequencies(VCodecCPUInfo* info, int32_t i, int32_t cpu) {
  info->nr_opps[i] = 0;
  KernelFile frequencies(pathEntry(path_scaling_available_frequencies, cpu));
  if (!frequencies) return false;
  {
    // Closed before the frequencies are read, and before the frequency list on failure.
    KernelFile affected(pathEntry(path_affected_cpus, cpu));
    if (!affected || !listsCpu(affected.get(), cpu)) return false;
  }
  readValueList(frequencies.get(), info->opp_table[i], &info->nr_opps[i]);
  return true;
}

// "...(value)...": the first integer after each "(". The text before it is discarded, whatever
// its length; a "(" right after the character that follows a number ends the parse.
void parseOppidx(FILE* file, int32_t* row, int32_t* count) {
  for (int32_t j = 0; j < VCODEC_MAX_OPP_NUM; ++j) {
    // A suppressed conversion counts for nothing in the result; %n tells whether any text went.
    int skipped = 0;
    [[maybe_unused]] const int none = fscanf(file, "%*[^(]%n", &skipped);
    if (skipped == 0) return;
    if (fscanf(file, "%*c%d%*c", &row[j]) != 1) return;
    ++*count;
  }
}

// One pass over a row of the oppidx table; it ends at the first file that cannot be opened,
// whose cluster keeps count 0 and an all-0 row. Returns whether every file opened.
bool readOppidxPass(VCodecCPUInfo* info, const char* const (&files)[VCODEC_MAX_CLUSTERS]) {
  for (int32_t i = 0; i < info->nr_clusters; ++i) {
    if (i >= VCODEC_MAX_CLUSTERS) return false;
    info->nr_opps[i] = 0;
    for (int32_t& value : info->opp_table[i]) value = 0;
    KernelFile file(pathEntry(files, i));
    if (!file) return false;
    parseOppidx(file.get(), info->opp_table[i], &info->nr_opps[i]);
  }
  return true;
}

}  // namespace

// Fills every cluster from its power-manager dump. Returns -1 at the first that cannot be opened.
int32_t VCodecQueryOPPTableFromPPM(VCodecCPUInfo* info) {
  return readPowerManagerDumps(info) ? 0 : -1;
}

// Fills every cluster from the cpufreq list of its first CPU, accepted only if that CPU's
// affected-CPU list names it. Returns -1 at the first cluster that fails.
int32_t VCodecQueryOPPTableFromScalingAvailableFrequencies(VCodecCPUInfo* info) {
  if (info->nr_clusters < 1) return 0;
  // Found before any file is opened.
  int32_t firstCpus[VCODEC_MAX_CLUSTERS] = {};
  for (int32_t i = 0; i < info->nr_clusters && i < VCODEC_MAX_CLUSTERS; ++i) {
    firstCpus[i] = firstCpu(info->cpumask[i]);
  }
  for (int32_t i = 0; i < info->nr_clusters; ++i) {
    if (i >= VCODEC_MAX_CLUSTERS) return -1;
    if (!readScalingFrequencies(info, i, firstCpus[i])) return -1;
  }
  return 0;
}

// Fills every cluster from row 0 of the oppidx table, or, if a file there cannot be opened,
// from row 1. Returns -1 if row 1 fails too, or for a negative cluster count.
int32_t VCodecQueryOPPTableFromCPUFreqOppidx(VCodecCPUInfo* info) {
  if (info->nr_clusters == 0) return 0;
  if (info->nr_clusters < 0) return -1;
  if (readOppidxPass(info, path_cpu_freq_oppidx_table[0])) return 0;
  return readOppidxPass(info, path_cpu_freq_oppidx_table[1]) ? 0 : -1;
}
