/* SPDX-License-Identifier: Apache-2.0 */
/* The probe's parts: the library's path entries re-rooted or overlaid as a codec's loader or a
 * kit points them, and the report printed as oal-cpuinfo show --json prints it. */
#ifndef TOOLS_OAL_PROBE_PROBE_H_
#define TOOLS_OAL_PROBE_PROBE_H_

#include <stdint.h>

#include "jpeg_oal.h"

/* Takes note of every entry's path as it stands; call it before the two below. */
void probe_gather_entries(void);

/* Every absolute entry reads root + its path; null and empty entries stay. Returns 0, or 2
 * after naming on stderr a file that is there and is neither a regular file nor a folder, or a
 * link that leaves root. */
int probe_re_root(const char *root);

/* Every entry whose noted path names a file below dir reads that file instead, as a kit's
 * oal_kit_apply points its entries. Returns 0, or 2 after naming a FIFO, device or socket. */
int probe_overlay(const char *dir);

/* The path an entry noted by probe_gather_entries held then, and the entry itself; count is
 * the number of entries. */
extern const char **probe_entries[];
extern const char *probe_kernel_paths[];
extern const int probe_entry_count;

/* {"schema", "result", "result_name", "record"} on standard output, two spaces a level. */
void probe_print_report(int32_t result, const VCodecCPUInfo *info);

#endif /* TOOLS_OAL_PROBE_PROBE_H_ */
