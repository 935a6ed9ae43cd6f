// SPDX-License-Identifier: Apache-2.0
// The record as show --json prints it, and the device as explain --json does, for every JSON
// that carries them.
#ifndef TOOLS_OAL_CPUINFO_PRINT_JSON_RECORD_H_
#define TOOLS_OAL_CPUINFO_PRINT_JSON_RECORD_H_

#include <nlohmann/json.hpp>

#include "facts/report.h"
#include "jpeg_oal.h"

// nr_clusters, is_big_little, then each shown cluster's cpumask, nr_cpus, nr_opps, opp_table
// and capacity.
nlohmann::ordered_json recordJson(const VCodecCPUInfo& info);

// Each of kIdentityFields' keys, its value or null.
nlohmann::ordered_json deviceJson(const DeviceIdentity& device);

#endif  // TOOLS_OAL_CPUINFO_PRINT_JSON_RECORD_H_
