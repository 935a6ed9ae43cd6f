// SPDX-License-Identifier: Apache-2.0
// The record as show --json prints it, for every JSON that carries one.
#ifndef TOOLS_OAL_CPUINFO_JSON_RECORD_H_
#define TOOLS_OAL_CPUINFO_JSON_RECORD_H_

#include <nlohmann/json.hpp>

#include "jpeg_oal.h"

// nr_clusters, is_big_little, then each shown cluster's cpumask, nr_cpus, nr_opps, opp_table
// and capacity.
nlohmann::ordered_json recordJson(const VCodecCPUInfo& info);

#endif  // TOOLS_OAL_CPUINFO_JSON_RECORD_H_
