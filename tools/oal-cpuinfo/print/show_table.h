// SPDX-License-Identifier: Apache-2.0
// show --table and show --csv: one row per CPU, lscpu -e and -p style, in chosen columns.
#ifndef TOOLS_OAL_CPUINFO_PRINT_SHOW_TABLE_H_
#define TOOLS_OAL_CPUINFO_PRINT_SHOW_TABLE_H_

#include <stdio.h>

#include <optional>
#include <string>
#include <vector>

#include "print/cpu_rows.h"

enum class Column {
  kCpu,
  kOnline,
  kCluster,
  kPolicy,
  kPart,
  kCore,
  kModel,
  kModelFrom,
  kMaxFreq,
  kCapacity,
  kRank,
};

// Every column, in the default order.
std::vector<Column> allColumns();

// "CPU", "MODEL_FROM", ...
const char* columnName(Column column);

// Comma-separated names in any case, in the order given; nullopt on a name that is not a
// column's, which unknown then holds as given.
std::optional<std::vector<Column>> parseColumns(const std::string& list, std::string& unknown);

// A cell as both outputs print it: "-" where the fact is none.
std::string cell(const CpuRow& row, Column column);

// The field quoted as RFC 4180 requires: in double quotes, with its quotes doubled, when it
// holds a comma, a quote, CR or LF.
std::string csvField(const std::string& text);

// A header line, then one line per row, columns one blank apart.
void printTable(FILE* out, const std::vector<CpuRow>& rows, const std::vector<Column>& columns);

// The header line, then one record per row.
void printCsv(FILE* out, const std::vector<CpuRow>& rows, const std::vector<Column>& columns);

#endif  // TOOLS_OAL_CPUINFO_PRINT_SHOW_TABLE_H_
