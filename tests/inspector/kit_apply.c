/* SPDX-License-Identifier: Apache-2.0 */
/* A kit's oal_kit.c as a codec uses it, on a device tree: every other entry re-rooted below
 * the tree, as the tool's --root does. Built twice: linked with the library, and, with
 * KIT_APPLY_DLOPEN and oal_kit.c built with OAL_KIT_DLOPEN_ONLY, loading it as the project's
 * examples do.
 * usage: kit_apply MODE ROOT [DIR]           (linked)
 *        kit_apply apply ROOT DIR LIBRARY    (loaded)
 *   apply    oal_kit_apply(DIR), or oal_kit_apply_from on the library's handle, then the query
 *            through slot 14, printed as the probe prints it
 *   install  oal_kit_apply(NULL)
 *   long     oal_kit_apply with a folder too long for the kit's storage
 *   root     oal_kit_apply_root(ROOT, DIR), DIR the kit's folder, then the query when it
 *            pointed the entries; the tables are not re-rooted by the driver first
 *   longest  prints the length of the longest path in the library's tables (ROOT unused)
 * The first line on standard error is "applied N", N what the call returned; install, long and
 * a refused root then print "changed KERNEL_PATH NEW_PATH" for each entry that the call
 * changed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "jpeg_oal.h"
#include "jpeg_oal_paths.h"
#include "oal_kit.h"
#include "probe.h"

#ifdef KIT_APPLY_DLOPEN
#include <dlfcn.h>

typedef int32_t (*QueryOal)(int32_t, int32_t, jpeg_oal_funcs*);

/* The re-rooted paths, held for the run: the kit points some entries elsewhere afterwards. */
static char* owned[JPEG_OAL_PATH_ENTRIES];
static size_t owned_count;

/* Every absolute entry of the loaded library's tables reads root + its path. */
static int re_root(void* library, const char* root) {
  const char** table;
  size_t k;
#define RE_ROOT(name, count)                                    \
  table = (const char**)dlsym(library, #name);                  \
  if (table == NULL) return -1;                                 \
  for (k = 0; k < (size_t)(count); ++k) {                       \
    if (table[k] != NULL && table[k][0] == '/') {               \
      char* path = malloc(strlen(root) + strlen(table[k]) + 1); \
      if (path == NULL) return -1;                              \
      strcpy(path, root);                                       \
      strcat(path, table[k]);                                   \
      table[k] = path;                                          \
      owned[owned_count++] = path;                              \
    }                                                           \
  }
  JPEG_OAL_PATH_TABLES(RE_ROOT)
#undef RE_ROOT
  return 0;
}
#endif

int main(int argc, char** argv) {
  int applied = 0;
  jpeg_oal_funcs funcs;
  VCodecCPUInfo info;
  int32_t negotiated;
  const char* mode = argc > 2 ? argv[1] : "";
#ifdef KIT_APPLY_DLOPEN
  void* library = argc == 5 ? dlopen(argv[4], RTLD_NOW | RTLD_LOCAL) : NULL;
  QueryOal query;
  if (library == NULL || strcmp(mode, "apply") != 0 || re_root(library, argv[2]) != 0) {
    fprintf(stderr, "usage: kit_apply apply ROOT DIR LIBRARY (a library that loads)\n");
    return 2;
  }
  applied = oal_kit_apply_from(library, argv[3]);
  *(void**)&query = dlsym(library, "jpeg_queryOAL");
  if (query == NULL) return 2;
  negotiated = query(JPEG_OAL_VERSION, (int32_t)sizeof funcs, &funcs);
#else
  const char* before[JPEG_OAL_PATH_ENTRIES];
  char longer[400];
  int n;
  if (argc < 3 || (strcmp(mode, "apply") == 0 && argc < 4)) {
    fprintf(stderr, "usage: kit_apply MODE ROOT [DIR]\n");
    return 2;
  }
  probe_gather_entries();
  if (strcmp(mode, "longest") == 0) {
    size_t longest = 0;
    for (n = 0; n < probe_entry_count; ++n) {
      const char* path = probe_kernel_paths[n];
      if (path != NULL && strlen(path) > longest) longest = strlen(path);
    }
    printf("%lu\n", (unsigned long)longest);
    return 0;
  }
  if (strcmp(mode, "root") != 0) probe_re_root(argv[2]);
  for (n = 0; n < probe_entry_count; ++n) before[n] = *probe_entries[n];
  if (strcmp(mode, "root") == 0 && argc > 3) {
    applied = oal_kit_apply_root(argv[2], argv[3]);
    if (applied >= 0) mode = "apply";
  } else if (strcmp(mode, "apply") == 0) {
    applied = oal_kit_apply(argv[3]);
  } else if (strcmp(mode, "install") == 0) {
    applied = oal_kit_apply(NULL);
  } else if (strcmp(mode, "long") == 0) {
    memset(longer, 'x', sizeof longer - 1);
    longer[0] = '/';
    longer[sizeof longer - 1] = '\0';
    applied = oal_kit_apply(longer);
  } else {
    fprintf(stderr, "kit_apply: unknown mode %s\n", mode);
    return 2;
  }
  if (strcmp(mode, "apply") != 0) {
    fprintf(stderr, "applied %d\n", applied);
    for (n = 0; n < probe_entry_count; ++n) {
      if (*probe_entries[n] != before[n]) {
        fprintf(stderr, "changed %s %s\n", probe_kernel_paths[n], *probe_entries[n]);
      }
    }
    return 0;
  }
  negotiated = jpeg_queryOAL(JPEG_OAL_VERSION, (int32_t)sizeof funcs, &funcs);
#endif
  fprintf(stderr, "applied %d\n", applied);
  if (negotiated != JPEG_OAL_OK) return 1;
  memset(&info, 0xA5, sizeof info);
  probe_print_report(funcs.oal_query_cpu_info(&info), &info);
  return 0;
}
