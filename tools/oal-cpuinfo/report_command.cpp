// SPDX-License-Identifier: Apache-2.0
// show and explain.
#include <stdio.h>

#include <memory>

#include "commands.h"
#include "explain.h"
#include "jpeg_oal.h"
#include "output.h"
#include "paths.h"
#include "scoped_paths.h"
#include "tree.h"

int runReport(const std::string& root, bool json, bool explain) {
  if (!root.empty() && !rootIsSafe(root, allPaths())) return 2;
  std::unique_ptr<ScopedPaths> rooted;
  if (!root.empty()) rooted = std::make_unique<ScopedPaths>(root);
  const Report r = explainDevice(root);
  // As a codec does it: the log line goes through the table's slot 0.
  jpeg_oal_funcs oal;
  if (jpeg_queryOAL(JPEG_OAL_VERSION, JPEG_OAL_FUNCS_SIZE, &oal) == 0) {
    oal.oal_printlog("oal-cpuinfo: CPU query on %s returned %d\n",
                     root.empty() ? "/" : root.c_str(), r.result);
  }
  if (json) {
    printJson(stdout, r, explain);
  } else {
    printText(stdout, r, root, explain);
  }
  if (r.walk_mismatch) {
    fprintf(stderr,
            "oal-cpuinfo: WARNING: the stages one by one do not end as the query does: %s\n",
            r.walk_mismatch->c_str());
  }
  return r.result == 0 ? 0 : 1;
}
