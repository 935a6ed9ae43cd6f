// SPDX-License-Identifier: Apache-2.0
// show --table and show --csv.
#include <stdio.h>

#include "cli/commands.h"
#include "cli/query_at.h"
#include "print/cpu_rows.h"

int runTable(const std::string& root, bool csv, const std::vector<Column>& columns) {
  return atRoot(root, [&](const std::string& tree) {
    const Report r = reportAt(tree);
    if (csv) {
      printCsv(stdout, cpuRows(r), columns);
    } else {
      printTable(stdout, cpuRows(r), columns);
    }
    return r.result == 0 ? 0 : 1;
  });
}
