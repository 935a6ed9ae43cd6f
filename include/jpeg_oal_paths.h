// SPDX-License-Identifier: Apache-2.0
// The library's exported path tables as one list, for a caller that walks every entry (to point
// them below a folder, say). Usable from C99 and C++.
#ifndef JPEG_OAL_PATHS_H_
#define JPEG_OAL_PATHS_H_

#include "jpeg_oal.h"

// X(name, entries) once per table, in the order of jpeg_oal.h: name is the exported variable,
// entries the number of path entries (const char* values) in it, 1 for a single path and the
// row-major count for the two-dimensional oppidx table.
#define JPEG_OAL_PATH_TABLES(X)                          \
  X(path_is_big_little, 1)                               \
  X(path_nr_clusters, 1)                                 \
  X(path_cpus_per_cluster, 1)                            \
  X(path_little_cpumask, 1)                              \
  X(path_big_cpumask, 1)                                 \
  X(path_ppm_cluster_freq_table, VCODEC_MAX_CLUSTERS)    \
  X(path_scaling_available_frequencies, VCODEC_MAX_CPUS) \
  X(path_affected_cpus, VCODEC_MAX_CPUS)                 \
  X(path_cpu_freq_oppidx_table, 4 * VCODEC_MAX_CLUSTERS) \
  X(path_cpuinfo, 1)                                     \
  X(path_cpu_compatible, VCODEC_MAX_CPUS)

// Every path entry of the library, all tables together; each table adds one term to the sum.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define JPEG_OAL_PATH_ENTRY_SUM_(name, entries) +(entries)
#define JPEG_OAL_PATH_ENTRIES (0 JPEG_OAL_PATH_TABLES(JPEG_OAL_PATH_ENTRY_SUM_))

// Each count is the size of the declaration in jpeg_oal.h.
#define JPEG_OAL_PATH_CHECK_(name, entries) \
  OAL_CHECK(sizeof(name) == (size_t)(entries) * sizeof(const char*), name##_entries);
JPEG_OAL_PATH_TABLES(JPEG_OAL_PATH_CHECK_)
OAL_CHECK(JPEG_OAL_PATH_ENTRIES == 74, path_entries);

#endif  // JPEG_OAL_PATHS_H_
