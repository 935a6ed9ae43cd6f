/* SPDX-License-Identifier: Apache-2.0 */
/* Preloaded into the inspector, this query answers unlike the stages, as a broken build of the
   library would: the inspector must say so. */
#include "jpeg_oal.h"

int32_t VCodecQueryCPUInfo(VCodecCPUInfo* info) {
  (void)info;
  return VCODEC_CPUINFO_ERR_CAPACITY;
}
