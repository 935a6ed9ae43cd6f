// SPDX-License-Identifier: Apache-2.0
// libjpeg-mirel-oal: the operating-system abstraction layer of the JPEG codec.
// This header is the whole binary interface: usable from C99 and C++.
#ifndef JPEG_OAL_H_
#define JPEG_OAL_H_

#include <stddef.h>
#include <stdint.h>
// The service slots take the platform's own POSIX objects.
#include <pthread.h>

#if defined(__GNUC__)
#define OAL_EXPORT __attribute__((visibility("default")))
#define JPEG_OAL_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define OAL_EXPORT
#define JPEG_OAL_PRINTF_FORMAT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// CPU information record

#define VCODEC_MAX_CLUSTERS 4
#define VCODEC_MAX_OPP_NUM 32
// CPU numbers 0..15: only bits 0..15 of a mask count, and per-CPU path tables have 16 entries.
#define VCODEC_MAX_CPUS 16

// Results of VCodecQueryCPUInfo; each names the stage that failed.
#define VCODEC_CPUINFO_ERR_NO_RECORD (-1)
#define VCODEC_CPUINFO_ERR_TOPOLOGY (-2)
#define VCODEC_CPUINFO_ERR_OPP_TABLE (-3)
#define VCODEC_CPUINFO_ERR_CAPACITY (-4)

// 270 consecutive 32-bit words owned by the caller; only a zero query result makes it valid.
typedef struct VCodecCPUInfo {
  int32_t nr_clusters;
  int32_t is_big_little;
  int32_t nr_cpus[VCODEC_MAX_CLUSTERS];
  uint32_t cpumask[VCODEC_MAX_CLUSTERS];
  int32_t nr_opps[VCODEC_MAX_CLUSTERS];
  int32_t opp_table[VCODEC_MAX_CLUSTERS][VCODEC_MAX_OPP_NUM];
  uint32_t reserved_after_opps[VCODEC_MAX_CLUSTERS];
  int32_t capacity[VCODEC_MAX_CLUSTERS];
  uint32_t reserved_tail[120];
} VCodecCPUInfo;

// The sort key of one cluster, as compareCapacity receives it.
typedef struct CapacityEntry {
  int32_t cluster;
  int32_t model;
  int32_t top_freq;
} CapacityEntry;

// ---------------------------------------------------------------------------
// Kernel file paths. Writable, read afresh at every call; a null entry is a missing file.

OAL_EXPORT extern const char* path_is_big_little;
OAL_EXPORT extern const char* path_nr_clusters;
OAL_EXPORT extern const char* path_cpus_per_cluster;
OAL_EXPORT extern const char* path_little_cpumask;
OAL_EXPORT extern const char* path_big_cpumask;
OAL_EXPORT extern const char* path_ppm_cluster_freq_table[VCODEC_MAX_CLUSTERS];
OAL_EXPORT extern const char* path_scaling_available_frequencies[VCODEC_MAX_CPUS];
OAL_EXPORT extern const char* path_affected_cpus[VCODEC_MAX_CPUS];
// One row per source, one column per cluster; only rows 0 and 1 are read.
OAL_EXPORT extern const char* path_cpu_freq_oppidx_table[4][VCODEC_MAX_CLUSTERS];
OAL_EXPORT extern const char* path_cpuinfo;
OAL_EXPORT extern const char* path_cpu_compatible[VCODEC_MAX_CPUS];

// ---------------------------------------------------------------------------
// CPU description query. Every function takes a caller-owned record; the stages want it non-null.

// Clears the record and fills it: topology, operating points, capacity. Returns 0 or -1..-4.
OAL_EXPORT int32_t VCodecQueryCPUInfo(VCodecCPUInfo* info);

// Fills is_big_little, nr_clusters, cpumask and nr_cpus. Returns 0, or -1 on failure.
OAL_EXPORT int32_t VCodecQueryCPUTopoInfo(VCodecCPUInfo* info);

// Fill nr_opps and opp_table of every cluster from one source. Return 0, or -1 on failure.
OAL_EXPORT int32_t VCodecQueryOPPTableFromPPM(VCodecCPUInfo* info);
OAL_EXPORT int32_t VCodecQueryOPPTableFromScalingAvailableFrequencies(VCodecCPUInfo* info);
OAL_EXPORT int32_t VCodecQueryOPPTableFromCPUFreqOppidx(VCodecCPUInfo* info);

// The Cortex-A model number of a CPU (53 for a Cortex-A53), or -1 for no model.
OAL_EXPORT int32_t getProcessor(int32_t cpu);

// Orders two CapacityEntry values by model, then top_freq: -1, 0 or 1.
OAL_EXPORT int compareCapacity(const void* a, const void* b);

// Fills capacity with dense ranks from 1 (least capable). Returns 0, or -1 on failure.
OAL_EXPORT int32_t VCodecQueryCPUCapacity(VCodecCPUInfo* info);

// ---------------------------------------------------------------------------
// Service table

// The only interface version that the negotiation accepts, and the size of its table.
#define JPEG_OAL_VERSION 1
#define JPEG_OAL_FUNCS_SIZE 152

// Results of jpeg_queryOAL.
#define JPEG_OAL_OK 0
#define JPEG_OAL_ERR_VERSION 2
#define JPEG_OAL_ERR_SIZE 3

// 19 function addresses owned by the codec, in this order; no header and no gaps.
typedef struct jpeg_oal_funcs {
  int32_t (*oal_printlog)(const char* format, ...);
  int32_t (*oal_pthread_create)(pthread_t* thread, const pthread_attr_t* attr,
                                void* (*start_routine)(void*), void* arg);
  int32_t (*oal_pthread_mutex_init)(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr);
  int32_t (*oal_pthread_mutex_lock)(pthread_mutex_t* mutex);
  int32_t (*oal_pthread_mutex_unlock)(pthread_mutex_t* mutex);
  int32_t (*oal_pthread_mutex_destroy)(pthread_mutex_t* mutex);
  int32_t (*oal_pthread_cond_init)(pthread_cond_t* cond, const pthread_condattr_t* attr);
  int32_t (*oal_pthread_cond_wait)(pthread_cond_t* cond, pthread_mutex_t* mutex);
  int32_t (*oal_pthread_cond_broadcast)(pthread_cond_t* cond);
  int32_t (*oal_pthread_cond_signal)(pthread_cond_t* cond);
  int32_t (*oal_pthread_cond_destroy)(pthread_cond_t* cond);
  int32_t (*oal_pthread_join)(pthread_t thread, void** retval);
  int64_t (*oal_gettid)(void);
  int32_t (*oal_binding_core)(int32_t tid, uint32_t mask);
  int32_t (*oal_query_cpu_info)(VCodecCPUInfo* info);
  void* (*oal_malloc)(size_t size);
  void (*oal_free)(void* ptr);
  void* (*oal_memset)(void* dst, int32_t value, size_t size);
  void* (*oal_memcpy)(void* dst, const void* src, size_t size);
} jpeg_oal_funcs;

// Fills all 19 slots when version is 1 and size is 152, and returns 0; otherwise logs why,
// leaves the table as it was and returns 2 (version) or 3 (size).
OAL_EXPORT int32_t jpeg_queryOAL(int32_t version, int32_t size, jpeg_oal_funcs* funcs);

// Logs at debug priority under the tag "libjpeg-mirel-oal"; returns the log's result.
OAL_EXPORT int32_t jpeg_oal_printlog(const char* format, ...) JPEG_OAL_PRINTF_FORMAT;
// Creates the thread with default attributes, whatever attr holds.
OAL_EXPORT int32_t jpeg_oal_pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                           void* (*start_routine)(void*), void* arg);
OAL_EXPORT int32_t jpeg_oal_pthread_mutex_init(pthread_mutex_t* mutex,
                                               const pthread_mutexattr_t* attr);
OAL_EXPORT int32_t jpeg_oal_pthread_mutex_lock(pthread_mutex_t* mutex);
OAL_EXPORT int32_t jpeg_oal_pthread_mutex_unlock(pthread_mutex_t* mutex);
OAL_EXPORT int32_t jpeg_oal_pthread_mutex_destroy(pthread_mutex_t* mutex);
OAL_EXPORT int32_t jpeg_oal_pthread_cond_init(pthread_cond_t* cond, const pthread_condattr_t* attr);
OAL_EXPORT int32_t jpeg_oal_pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex);
OAL_EXPORT int32_t jpeg_oal_pthread_cond_broadcast(pthread_cond_t* cond);
OAL_EXPORT int32_t jpeg_oal_pthread_cond_signal(pthread_cond_t* cond);
OAL_EXPORT int32_t jpeg_oal_pthread_cond_destroy(pthread_cond_t* cond);
OAL_EXPORT int32_t jpeg_oal_pthread_join(pthread_t thread, void** retval);
// The calling thread's kernel thread id; every call enters the kernel.
OAL_EXPORT int64_t jpeg_oal_gettid(void);
// Restricts thread tid (0: the caller) to the CPUs of mask, CPU n for bit n; returns the result
// of sched_setaffinity. A cluster's cpumask entry binds a thread to that cluster.
OAL_EXPORT int32_t jpeg_oal_binding_core(int32_t tid, uint32_t mask);
OAL_EXPORT void* jpeg_oal_malloc(size_t size);
OAL_EXPORT void jpeg_oal_free(void* ptr);
OAL_EXPORT void* jpeg_oal_memset(void* dst, int32_t value, size_t size);
OAL_EXPORT void* jpeg_oal_memcpy(void* dst, const void* src, size_t size);

// Prints the library's banner line to standard output; returns the result of puts.
OAL_EXPORT int32_t version(void);

#ifdef __cplusplus
}
#endif

// ---------------------------------------------------------------------------
// Layout checks: the caller is built separately, so nothing here may drift.

#if defined(__cplusplus)
#define OAL_CHECK(cond, what) static_assert(cond, #what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define OAL_CHECK(cond, what) _Static_assert(cond, #what)
#else
#define OAL_CHECK(cond, what) typedef char oal_check_##what[(cond) ? 1 : -1]
#endif

OAL_CHECK(sizeof(VCodecCPUInfo) == 1080, cpuinfo_size);
OAL_CHECK(offsetof(VCodecCPUInfo, nr_clusters) == 0, nr_clusters_offset);
OAL_CHECK(offsetof(VCodecCPUInfo, is_big_little) == 4, is_big_little_offset);
OAL_CHECK(offsetof(VCodecCPUInfo, nr_cpus) == 8, nr_cpus_offset);
OAL_CHECK(offsetof(VCodecCPUInfo, cpumask) == 24, cpumask_offset);
OAL_CHECK(offsetof(VCodecCPUInfo, nr_opps) == 40, nr_opps_offset);
OAL_CHECK(offsetof(VCodecCPUInfo, opp_table) == 56, opp_table_offset);
OAL_CHECK(sizeof(((VCodecCPUInfo*)0)->opp_table[0]) == 128, opp_row_size);
OAL_CHECK(offsetof(VCodecCPUInfo, reserved_after_opps) == 568, reserved_after_opps_offset);
OAL_CHECK(offsetof(VCodecCPUInfo, capacity) == 584, capacity_offset);
OAL_CHECK(offsetof(VCodecCPUInfo, reserved_tail) == 600, reserved_tail_offset);
OAL_CHECK(sizeof(CapacityEntry) == 12, capacity_entry_size);
OAL_CHECK(offsetof(CapacityEntry, model) == 4, capacity_entry_model_offset);
OAL_CHECK(offsetof(CapacityEntry, top_freq) == 8, capacity_entry_top_freq_offset);

OAL_CHECK(sizeof(jpeg_oal_funcs) == JPEG_OAL_FUNCS_SIZE, funcs_size);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_printlog) == 0, slot0);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_pthread_create) == 8, slot1);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_pthread_mutex_init) == 16, slot2);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_pthread_mutex_lock) == 24, slot3);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_pthread_mutex_unlock) == 32, slot4);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_pthread_mutex_destroy) == 40, slot5);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_pthread_cond_init) == 48, slot6);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_pthread_cond_wait) == 56, slot7);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_pthread_cond_broadcast) == 64, slot8);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_pthread_cond_signal) == 72, slot9);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_pthread_cond_destroy) == 80, slot10);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_pthread_join) == 88, slot11);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_gettid) == 96, slot12);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_binding_core) == 104, slot13);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_query_cpu_info) == 112, slot14);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_malloc) == 120, slot15);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_free) == 128, slot16);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_memset) == 136, slot17);
OAL_CHECK(offsetof(jpeg_oal_funcs, oal_memcpy) == 144, slot18);

#endif  // JPEG_OAL_H_
