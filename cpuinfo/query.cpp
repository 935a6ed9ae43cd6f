// SPDX-License-Identifier: Apache-2.0
// The CPU information query: clears the record, then topology, operating points, capacity.
#include <stdint.h>
#include <string.h>

#include "cpuinfo/opp_table.h"
#include "jpeg_oal.h"

namespace {

// Each cluster's power-manager dump; at the first that cannot be opened, cpufreq for all
// clusters again from 0. It clears no row, so a dump's surplus values stay past the new count.
int32_t readOperatingPoints(VCodecCPUInfo* info) {
  if (readPowerManagerDumps(info)) return 0;
  return VCodecQueryOPPTableFromScalingAvailableFrequencies(info);
}

}  // namespace

// Clears the record, then runs the stages in order; the result names the first that failed.
int32_t VCodecQueryCPUInfo(VCodecCPUInfo* info) {
  if (info == nullptr) return VCODEC_CPUINFO_ERR_NO_RECORD;
  memset(info, 0, sizeof *info);
  if (VCodecQueryCPUTopoInfo(info) != 0) return VCODEC_CPUINFO_ERR_TOPOLOGY;
  if (readOperatingPoints(info) != 0) return VCODEC_CPUINFO_ERR_OPP_TABLE;
  if (VCodecQueryCPUCapacity(info) != 0) return VCODEC_CPUINFO_ERR_CAPACITY;
  return 0;
}
