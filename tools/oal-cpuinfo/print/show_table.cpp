// SPDX-License-Identifier: Apache-2.0
#include "print/show_table.h"

#include <strings.h>

#include <algorithm>

#include "print/words.h"

namespace {

// Turns CPU rows into text in two shapes, an aligned table and CSV, over a chosen list of columns.
// parseColumns turns a user's list into columns by matching against columnName, so the printed
// headers and the accepted names cannot drift apart. Both printers get their headers from
// columnName and their values from cell, so a fact reads the same in either output. This array
// sets the default order and is also what parseColumns searches: a column left out of it can be
// neither shown by default nor asked for.
constexpr Column kColumns[] = {Column::kCpu,      Column::kOnline,    Column::kCluster,
                               Column::kPolicy,   Column::kPart,      Column::kCore,
                               Column::kModel,    Column::kModelFrom, Column::kMaxFreq,
                               Column::kCapacity, Column::kRank};

template <typename T>
std::string orDash(const std::optional<T>& v) {
  // Zero is a known value and prints as "0"; an empty optional alone gives "-".
  return v ? std::to_string(*v) : "-";
}

std::string orDash(const std::string& text) { return text.empty() ? "-" : text; }

// Numbers and yes/no are right-aligned, as lscpu -e has them; names are left-aligned.
bool rightAligned(Column column) {
  return column != Column::kPart && column != Column::kCore && column != Column::kModelFrom;
}

}  // namespace

std::vector<Column> allColumns() { return {std::begin(kColumns), std::end(kColumns)}; }

// The switch has no default, so a compiler that checks enum switches can point out a new column
// without a name here.
const char* columnName(Column column) {
  switch (column) {
    case Column::kCpu: return "CPU";
    case Column::kOnline: return "ONLINE";
    case Column::kCluster: return "CLUSTER";
    case Column::kPolicy: return "POLICY";
    case Column::kPart: return "PART";
    case Column::kCore: return "CORE";
    case Column::kModel: return "MODEL";
    case Column::kModelFrom: return "MODEL_FROM";
    case Column::kMaxFreq: return "MAXFREQ";
    case Column::kCapacity: return "CAPACITY";
    case Column::kRank: return "RANK";
  }
  return "";
}

// Repeated names are kept, so a column can be printed twice. An empty list is one empty name,
// which matches no column and gives nullopt.
std::optional<std::vector<Column>> parseColumns(const std::string& list, std::string& unknown) {
  std::vector<Column> out;
  size_t at = 0;
  while (true) {
    const size_t comma = list.find(',', at);
    // Without a further comma the length is npos, which takes the rest of the list. After a
    // trailing comma, as in "cpu,", at equals the list's size; substr still accepts that and
    // yields an empty name, which is refused.
    const std::string name = list.substr(at, comma == std::string::npos ? comma : comma - at);
    const auto* found = std::ranges::find_if(
        kColumns, [&](Column c) { return strcasecmp(columnName(c), name.c_str()) == 0; });
    if (found == std::end(kColumns)) {
      unknown = name;
      return std::nullopt;
    }
    out.push_back(*found);
    if (comma == std::string::npos) return out;
    at = comma + 1;
  }
}

std::string cell(const CpuRow& row, Column column) {
  switch (column) {
    case Column::kCpu: return std::to_string(row.cpu);
    // Three states: online, offline, and "-" when it is not known which.
    case Column::kOnline: return row.online ? (*row.online ? "yes" : "no") : "-";
    case Column::kCluster: return orDash(row.cluster);
    case Column::kPolicy: return orDash(row.policy);
    case Column::kPart: return row.part ? hex(*row.part, 3) : "-";
    case Column::kCore: return orDash(row.core);
    // Here -1 marks no model, unlike the neighbouring optional fields.
    case Column::kModel: return row.model == -1 ? "-" : std::to_string(row.model);
    case Column::kModelFrom: return row.model_from ? *row.model_from : "-";
    case Column::kMaxFreq: return orDash(row.max_freq);
    case Column::kCapacity: return orDash(row.capacity);
    case Column::kRank: return orDash(row.rank);
  }
  return "-";
}

// A field such as a"b comes out as "a""b"; text with none of the four characters is returned as it
// is.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void printTable(FILE* out, const std::vector<CpuRow>& rows, const std::vector<Column>& columns) {
  std::vector<std::vector<std::string>> lines(1);
  for (Column c : columns) lines[0].push_back(columnName(c));
  for (const CpuRow& row : rows) {
    lines.emplace_back();
    for (Column c : columns) lines.back().push_back(cell(row, c));
  }
  // Widths span the header and all rows, so the whole table is built before its first line is
  // printed. They count bytes, not display columns.
  std::vector<size_t> widths(columns.size(), 0);
  for (const auto& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
  }
  for (const auto& line : lines) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      // The width is the maximum over this column, so the unsigned subtraction cannot wrap.
      const std::string pad(widths[i] - line[i].size(), ' ');
      if (i > 0) text += ' ';
      text += rightAligned(columns[i]) ? pad + line[i] : line[i] + pad;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    fprintf(out, "%s\n", text.c_str());
  }
}

void printCsv(FILE* out, const std::vector<CpuRow>& rows, const std::vector<Column>& columns) {
  // get maps a column to its text, which lets the header and the records share the same separators
  // and quoting.
  auto print = [&](auto get) {
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) line += ',';
      line += csvField(get(columns[i]));
    }
    fprintf(out, "%s\n", line.c_str());
  };
  print([](Column c) { return std::string(columnName(c)); });
  for (const CpuRow& row : rows) print([&](Column c) { return cell(row, c); });
}
