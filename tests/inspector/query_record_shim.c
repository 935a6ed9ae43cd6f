/* SPDX-License-Identifier: Apache-2.0 */
/* Preloaded into the inspector, this query returns what the library's does but leaves one
   reserved word set, as a broken build might: the inspector must notice. */
#define _GNU_SOURCE
#include <dlfcn.h>

#include "jpeg_oal.h"

int32_t VCodecQueryCPUInfo(VCodecCPUInfo* info) {
  int32_t (*real)(VCodecCPUInfo*) =
      (int32_t(*)(VCodecCPUInfo*))dlsym(RTLD_NEXT, "VCodecQueryCPUInfo");
  const int32_t result = real(info);
  info->reserved_tail[0] = 1;
  return result;
}
