// SPDX-License-Identifier: Apache-2.0
// show --summary: one line per root, in order.
#include <stdio.h>

#include <algorithm>

#include "cli/commands.h"
#include "cli/query_at.h"
#include "files/printable.h"
#include "plan/kit.h"
#include "plan/overlay_list.h"
#include "print/summary.h"

int runSummary(const std::vector<std::string>& roots, bool named) {
  int worst = 0;
  for (const std::string& root : roots) {
    // A root is outside text: a newline in it would split its line in two.
    const std::string prefix = named ? printable(root) + ": " : "";
    bool ran = false;
    // "" would be this machine; as an argument it is refused, as an empty --root is.
    if (named && root.empty()) {
      fprintf(stderr, "oal-cpuinfo: an empty ROOT is refused\n");
      printf("%srefused\n", prefix.c_str());
      worst = 2;
      continue;
    }
    const int status = atRoot(root, [&](const std::string& tree) {
      ran = true;
      Report r = reportAt(tree);
      markOverlay(r, tree);
      r.kit = isKitFolder(tree);
      printf("%s%s\n", prefix.c_str(), printable(summaryLine(r, root)).c_str());
      return r.result == 0 ? 0 : 1;
    });
    // The refusal's reason is on standard error already.
    if (!ran) printf("%srefused\n", prefix.c_str());
    fflush(stdout);
    worst = std::max(worst, status);
  }
  return worst;
}
