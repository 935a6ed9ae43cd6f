/* SPDX-License-Identifier: Apache-2.0 */
/* The public headers compile as C; their layout checks run in the compiler. */
#include <stdio.h>

#include "jpeg_oal.h"
#include "jpeg_oal_paths.h"

/* The first entry of each table that the list names. */
#define FIRST_ENTRY(name, entries) (const char* const*)&(name),
static const char* const* const kFirstEntries[] = {JPEG_OAL_PATH_TABLES(FIRST_ENTRY)};

int main(void) {
  VCodecCPUInfo info;
  int32_t (*query)(VCodecCPUInfo*) = VCodecQueryCPUInfo;
  size_t t;
  if (sizeof info != 1080 || offsetof(VCodecCPUInfo, capacity) != 584) return 1;
  if (query(NULL) != VCODEC_CPUINFO_ERR_NO_RECORD) return 1;
  for (t = 0; t < sizeof kFirstEntries / sizeof kFirstEntries[0]; ++t) {
    if (*kFirstEntries[t] == NULL || (*kFirstEntries[t])[0] != '/') return 1;
  }
  printf("C header: record %u bytes, %u path tables of %d entries\n", (unsigned)sizeof info,
         (unsigned)t, JPEG_OAL_PATH_ENTRIES);
  return 0;
}
