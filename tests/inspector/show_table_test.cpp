// SPDX-License-Identifier: Apache-2.0
#include "print/show_table.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include "glance_fixture.h"

namespace {

// Runs one printer against a memory stream and gives back what it wrote. Taking the printer as a
// function pointer lets printTable and printCsv share it, as both have the same parameters.
std::string printed(void (*print)(FILE*, const std::vector<CpuRow>&, const std::vector<Column>&),
                    const std::vector<CpuRow>& rows, const std::vector<Column>& columns) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  print(out, rows, columns);
  // open_memstream sets text and size up to date on a flush or close, so the stream must be closed
  // before either is read. The buffer is malloc's and belongs to the caller, hence the free after
  // the copy.
  fclose(out);
  std::string s(text, size);
  free(text);
  return s;
}

// Two clusters, the second not ranked yet; CPU 5 outside both; the kernel's view of some CPUs.
Report mixedReport() {
  // 0x3 is CPUs 0 and 1, 0x18 is CPUs 3 and 4, so no row stands for CPU 2. The second cluster has
  // no operating points and a capacity of 0, which the rows show as a rank of "-".
  Report r = glanceReport({0x3, 0x18}, {{500000, 1000000}, {}}, {1, 0}, {{0xd03, 53}, {0xd44, -1}});
  CpuFacts bare;
  bare.cpu = 5;
  r.cpus.push_back(bare);
  // CPUs 4 and 5 are not in this list, so their ONLINE cell is "no" and not "-".
  r.kernel.online = "0-1,3";
  // Only CPUs 0 and 3 get an entry of the kernel's. Their related CPUs are spelled in two ways, "0
  // 1" and "3-4", and the policy is the lowest CPU of either: 0 and 3.
  r.kernel.cpus.push_back({0, "0 1", 512, 1000000});
  r.kernel.cpus.push_back({3, "3-4", std::nullopt, 2800000});
  return r;
}

TEST(ShowTableTest, RowsTakeTheRecordsAndTheKernelsFacts) {
  const std::vector<CpuRow> rows = cpuRows(mixedReport());
  ASSERT_EQ(5u, rows.size());
  std::vector<std::vector<std::string>> cells;
  for (const CpuRow& row : rows) {
    cells.emplace_back();
    for (Column c : allColumns()) cells.back().push_back(cell(row, c));
  }
  using V = std::vector<std::string>;
  EXPECT_EQ(
      (V{"0", "yes", "0", "0", "0xd03", "Cortex-A53", "53", "cpuinfo", "1000000", "512", "1"}),
      cells[0]);
  // CPU 0's entry names CPU 1 as related, yet CPU 1 has no entry of its own, so its policy,
  // frequency and capacity stay "-".
  EXPECT_EQ((V{"1", "yes", "0", "-", "0xd03", "Cortex-A53", "53", "cpuinfo", "-", "-", "1"}),
            cells[1]);
  // Ranked 0: the rank is "-"; a model of -1 is "-", and so is its source.
  EXPECT_EQ((V{"3", "yes", "1", "3", "0xd44", "Cortex-X1", "-", "-", "2800000", "-", "-"}),
            cells[2]);
  EXPECT_EQ((V{"4", "no", "1", "-", "0xd44", "Cortex-X1", "-", "-", "-", "-", "-"}), cells[3]);
  EXPECT_EQ((V{"5", "no", "-", "-", "-", "-", "-", "-", "-", "-", "-"}), cells[4]);
}

// The masks are 32 bits wide: CPUs 16 to 31 have their cluster and its rank.
TEST(ShowTableTest, CpusPast15BelongToTheirClusters) {
  // 0x30000 has bits 16 and 17 set. Rows 0 and 1 are CPUs 0 and 1, so row i of the second cluster
  // is CPU 14 + i.
  const std::vector<CpuRow> rows = cpuRows(
      glanceReport({0x3, 0x30000}, {{1000000}, {2000000}}, {1, 2}, {{0xd05, 55}, {0xd0b, 76}}));
  ASSERT_EQ(4u, rows.size());
  for (size_t i = 2; i < rows.size(); ++i) {
    EXPECT_EQ(std::to_string(14 + i), cell(rows[i], Column::kCpu));
    EXPECT_EQ("1", cell(rows[i], Column::kCluster)) << rows[i].cpu;
    EXPECT_EQ("2", cell(rows[i], Column::kRank)) << rows[i].cpu;
  }
}

TEST(ShowTableTest, OnlineIsNoneWithoutTheKernelsList) {
  Report r = mixedReport();
  // With no list at all, neither "yes" nor "no" can be said of a CPU.
  r.kernel.online.reset();
  EXPECT_EQ("-", cell(cpuRows(r)[0], Column::kOnline));
}

TEST(ShowTableTest, TableIsAlignedWithAHeaderAndNothingElse) {
  const std::vector<CpuRow> rows = cpuRows(mixedReport());
  EXPECT_EQ(
      "CPU CORE       MAXFREQ RANK\n"
      "  0 Cortex-A53 1000000    1\n"
      "  1 Cortex-A53       -    1\n"
      "  3 Cortex-X1  2800000    -\n"
      "  4 Cortex-X1        -    -\n"
      "  5 -                -    -\n",
      printed(printTable, rows, {Column::kCpu, Column::kCore, Column::kMaxFreq, Column::kRank}));
}

TEST(ShowTableTest, CsvHasItsHeaderFirstAndNoComments) {
  const std::vector<CpuRow> rows = cpuRows(mixedReport());
  // The columns come in the order asked for, not the order of allColumns(), and an absent fact is
  // "-" here too, not an empty field.
  EXPECT_EQ("RANK,PART\n1,0xd03\n1,0xd03\n-,0xd44\n-,0xd44\n-,-\n",
            printed(printCsv, rows, {Column::kRank, Column::kPart}));
}

struct QuoteCase {
  const char* name;
  const char* text;
  const char* field;
};
void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

// A comma, a quote, a line feed or a carriage return puts the field in quotes; a blank does not. A
// quote inside is doubled, so say "hi" becomes "say ""hi""".
const QuoteCase kQuoteCases[] = {
    {"PlainAsItIs", "Cortex-A55", "Cortex-A55"},
    {"EmptyAsItIs", "", ""},
    {"Comma", "a,b", "\"a,b\""},
    {"QuoteDoubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
    {"LineFeed", "a\nb", "\"a\nb\""},
    {"CarriageReturn", "a\rb", "\"a\rb\""},
    {"BlankAsItIs", "a b", "a b"},
};
class ShowTableQuotes : public ::testing::TestWithParam<QuoteCase> {};
TEST_P(ShowTableQuotes, QuotesAsRfc4180Requires) {
  EXPECT_EQ(GetParam().field, csvField(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Cases, ShowTableQuotes, ::testing::ValuesIn(kQuoteCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(ShowTableTest, ColumnsAreNamedInAnyCaseAndKeepTheirOrder) {
  std::string unknown;
  // A column named twice is kept twice, so cpu stands both second and last in the result.
  const auto columns = parseColumns("rank,Cpu,MODEL_FROM,maxFreq,cpu", unknown);
  ASSERT_TRUE(columns);
  EXPECT_EQ((std::vector<Column>{Column::kRank, Column::kCpu, Column::kModelFrom, Column::kMaxFreq,
                                 Column::kCpu}),
            *columns);
  std::vector<std::string> names;
  for (Column c : allColumns()) names.push_back(columnName(c));
  EXPECT_EQ((std::vector<std::string>{"CPU", "ONLINE", "CLUSTER", "POLICY", "PART", "CORE", "MODEL",
                                      "MODEL_FROM", "MAXFREQ", "CAPACITY", "RANK"}),
            names);
}

TEST(ShowTableTest, AnUnknownOrEmptyNameIsGivenBack) {
  for (const auto& [list, name] : std::vector<std::pair<std::string, std::string>>{
           {"cpu,speed", "speed"}, {"", ""}, {"cpu,", ""}, {",cpu", ""}, {"cpu, core", " core"}}) {
    // The start value shows that the parser sets the name even when the name it gives back is
    // empty. The blank in "cpu, core" is not trimmed, so " core" is unknown.
    std::string unknown = "untouched";
    EXPECT_FALSE(parseColumns(list, unknown)) << list;
    EXPECT_EQ(name, unknown) << list;
  }
}

}  // namespace
