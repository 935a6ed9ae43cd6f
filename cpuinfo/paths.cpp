// SPDX-License-Identifier: Apache-2.0
// The kernel files that the query reads. Data only: nothing runs at load.
#include "jpeg_oal.h"

// Holds the paths that the topology, operating-point and core-model readers open, as single
// pointers and as tables indexed by cluster or by CPU. Readers fetch table entries through
// pathEntry, which gives null for an index past either end, and KernelFile treats null like a file
// that does not open. constinit requires constant initialization but leaves the pointers writable,
// so a path assigned at run time is used from the next open on. No lock guards them, so such a
// change must not overlap a query.
constinit const char* path_is_big_little = "/sys/devices/system/cpu/cputopo/is_big_little";
// A count outside 1 to VCODEC_MAX_CLUSTERS fails the topology stage before any mask is read.
constinit const char* path_nr_clusters = "/sys/devices/system/cpu/cputopo/nr_clusters";
// Preferred source of the masks: "cluster0: 0f" gives cluster 0 the CPUs 0 to 3. Only a failed
// open leads to the two mask files below; a short list does not.
constinit const char* path_cpus_per_cluster = "/sys/devices/system/cpu/cputopo/cpus_per_cluster";
constinit const char* path_little_cpumask = "/sys/devices/system/cpu/cputopo/little_cpumask";
// Opened only in that fallback, for cluster 1 when is_big_little is not 0.
constinit const char* path_big_cpumask = "/sys/devices/system/cpu/cputopo/big_cpumask";

// Indexed by cluster and opened from 0 up, so a device with two clusters never needs the last two
// entries.
constinit const char* path_ppm_cluster_freq_table[VCODEC_MAX_CLUSTERS] = {
    "/proc/ppm/dump_cluster_0_dvfs_table",
    "/proc/ppm/dump_cluster_1_dvfs_table",
    "/proc/ppm/dump_cluster_2_dvfs_table",
    "/proc/ppm/dump_cluster_3_dvfs_table",
};

// Indexed by CPU, not by cluster: a cluster with mask 0xf0 uses entry 4, its lowest CPU.
constinit const char* path_scaling_available_frequencies[VCODEC_MAX_CPUS] = {
    "/sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu1/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu2/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu3/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu4/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu5/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu6/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu7/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu8/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu9/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu10/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu11/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu12/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu13/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu14/cpufreq/scaling_available_frequencies",
    "/sys/devices/system/cpu/cpu15/cpufreq/scaling_available_frequencies",
};

// Must keep the CPU order of the table above, because one index picks from both: entry 4 has to
// list CPU 4, or that cluster's frequencies are refused.
constinit const char* path_affected_cpus[VCODEC_MAX_CPUS] = {
    "/sys/devices/system/cpu/cpu0/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu1/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu2/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu3/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu4/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu5/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu6/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu7/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu8/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu9/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu10/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu11/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu12/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu13/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu14/cpufreq/affected_cpus",
    "/sys/devices/system/cpu/cpu15/cpufreq/affected_cpus",
};

// Row 0 has one file per cluster, row 1 one file for all; rows 2 and 3 are placeholders.
constinit const char* path_cpu_freq_oppidx_table[4][VCODEC_MAX_CLUSTERS] = {
    {
        "/proc/cpufreq/ZQ_CPU_DVFS_LL/cpufreq_oppidx",
        "/proc/cpufreq/ZQ_CPU_DVFS_L/cpufreq_oppidx",
        "/proc/cpufreq/ZQ_CPU_DVFS_B/cpufreq_oppidx",
        nullptr,
    },
    {
        "/proc/cpufreq/cpufreq_oppidx",
        "/proc/cpufreq/cpufreq_oppidx",
        "/proc/cpufreq/cpufreq_oppidx",
        nullptr,
    },
    {"", "", "", nullptr},
    {"", "", "", nullptr},
};

// Opened anew by each getProcessor call and scanned from the top.
constinit const char* path_cpuinfo = "/proc/cpuinfo";

// Consulted only when cpuinfo yields no model, as for part 0xd06; a file that starts with
// "arm,cortex-a53" then gives 53.
constinit const char* path_cpu_compatible[VCODEC_MAX_CPUS] = {
    "/sys/devices/system/cpu/cpu0/of_node/compatible",
    "/sys/devices/system/cpu/cpu1/of_node/compatible",
    "/sys/devices/system/cpu/cpu2/of_node/compatible",
    "/sys/devices/system/cpu/cpu3/of_node/compatible",
    "/sys/devices/system/cpu/cpu4/of_node/compatible",
    "/sys/devices/system/cpu/cpu5/of_node/compatible",
    "/sys/devices/system/cpu/cpu6/of_node/compatible",
    "/sys/devices/system/cpu/cpu7/of_node/compatible",
    "/sys/devices/system/cpu/cpu8/of_node/compatible",
    "/sys/devices/system/cpu/cpu9/of_node/compatible",
    "/sys/devices/system/cpu/cpu10/of_node/compatible",
    "/sys/devices/system/cpu/cpu11/of_node/compatible",
    "/sys/devices/system/cpu/cpu12/of_node/compatible",
    "/sys/devices/system/cpu/cpu13/of_node/compatible",
    "/sys/devices/system/cpu/cpu14/of_node/compatible",
    "/sys/devices/system/cpu/cpu15/of_node/compatible",
};
