/* SPDX-License-Identifier: Apache-2.0 */
/* The public header compiles as C; its layout checks run in the compiler. */
#include <stdio.h>

#include "jpeg_oal.h"

int main(void) {
  VCodecCPUInfo info;
  int32_t (*query)(VCodecCPUInfo*) = VCodecQueryCPUInfo;
  if (sizeof info != 1080 || offsetof(VCodecCPUInfo, capacity) != 584) return 1;
  if (query(NULL) != VCODEC_CPUINFO_ERR_NO_RECORD) return 1;
  printf("C header: record %u bytes\n", (unsigned)sizeof info);
  return 0;
}
