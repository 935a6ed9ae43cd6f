// SPDX-License-Identifier: Apache-2.0
/* How both example clients load the library: dlopen it, negotiate the service table, and, to
 * replay a captured device, re-root every kernel path below a folder. */
#ifndef EXAMPLES_OAL_LOADER_H_
#define EXAMPLES_OAL_LOADER_H_

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "jpeg_oal.h"
#include "jpeg_oal_paths.h"

/* Re-roots every path entry of the library below root, so that a captured tree is read. */
static int oal_reroot(void* library, const char* root) {
  static const struct {
    const char* name;
    int entries;
  } tables[] = {
#define OAL_LOADER_TABLE(name, entries) {#name, entries},
      JPEG_OAL_PATH_TABLES(OAL_LOADER_TABLE)
#undef OAL_LOADER_TABLE
  };
  static char rooted[JPEG_OAL_PATH_ENTRIES][512];
  int used = 0;
  for (size_t t = 0; t < sizeof tables / sizeof tables[0]; ++t) {
    const char** entry = (const char**)dlsym(library, tables[t].name);
    if (entry == NULL) return -1;
    for (int k = 0; k < tables[t].entries; ++k) {
      if (entry[k] == NULL || entry[k][0] != '/') continue;
      snprintf(rooted[used], sizeof rooted[used], "%s%s", root, entry[k]);
      entry[k] = rooted[used++];
    }
  }
  return 0;
}

/* Loads the library at path, negotiates the table into oal and re-roots it below root (when
 * not null). Returns the library handle, or null after saying why on standard error. */
static void* oal_load(const char* program, const char* path, const char* root,
                      jpeg_oal_funcs* oal) {
  void* library = dlopen(path, RTLD_NOW);
  if (library == NULL) {
    fprintf(stderr, "%s: %s\n", program, dlerror());
    return NULL;
  }
  int32_t (*query_oal)(int32_t, int32_t, jpeg_oal_funcs*);
  /* ISO C has no cast from an object pointer to a function pointer; POSIX allows this one. */
  *(void**)&query_oal = dlsym(library, "jpeg_queryOAL");
  if (query_oal == NULL || query_oal(JPEG_OAL_VERSION, JPEG_OAL_FUNCS_SIZE, oal) != 0) {
    fprintf(stderr, "%s: negotiation failed\n", program);
    dlclose(library);
    return NULL;
  }
  if (root != NULL && oal_reroot(library, root) != 0) {
    fprintf(stderr, "%s: the library has no path tables\n", program);
    dlclose(library);
    return NULL;
  }
  return library;
}

/* Describes the CPUs through slot 14 and says so. Without a description the record holds one
 * cluster with an empty mask, so one unbound worker does all the work. Returns the query's
 * result. */
static int32_t oal_describe_cpus(jpeg_oal_funcs* oal, VCodecCPUInfo* cpus) {
  const int32_t rc = oal->oal_query_cpu_info(cpus);
  if (rc != 0) {
    oal->oal_printlog("CPU query failed: %d\n", rc);
    memset(cpus, 0, sizeof *cpus);
    cpus->nr_clusters = 1;
  }
  printf("CPU query: %d, %d clusters\n", rc, cpus->nr_clusters);
  return rc;
}

#endif /* EXAMPLES_OAL_LOADER_H_ */
