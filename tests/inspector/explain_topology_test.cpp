// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "events_fixture.h"
#include "facts/stages.h"
#include "print/words.h"

namespace {

using namespace fixture;

const Entry kFlag{Table::kIsBigLittle, 0};
const Entry kCount{Table::kNrClusters, 0};
const Entry kPerCluster{Table::kCpusPerCluster, 0};
const Entry kLittle{Table::kLittleCpumask, 0};
const Entry kBig{Table::kBigCpumask, 0};

VCodecCPUInfo record(int32_t bigLittle, int32_t clusters, std::vector<uint32_t> masks = {}) {
  VCodecCPUInfo r{};
  r.is_big_little = bigLittle;
  r.nr_clusters = clusters;
  for (size_t i = 0; i < masks.size(); ++i) r.cpumask[i] = masks[i];
  return r;
}

// The flag and the count, as read.
Events header(int32_t bigLittle, int32_t clusters, int countResult = 1) {
  return join(
      {file(kFlag, {scan(kFlag, "%d", 1, {bigLittle})}, record(bigLittle, 0)),
       file(kCount, {scan(kCount, "%d", countResult, {clusters})}, record(bigLittle, clusters))});
}

struct FailureCase {
  const char* name;
  Events events;
  VCodecCPUInfo after;
  bool cputopo;
  Cause cause;
  Table table;  // the deciding entry
  int error;
  const char* words;  // a piece of the reason
};

// Named in test output by its name; its bytes hold padding.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::vector<FailureCase> failureCases() {
  return {
      {"NoCputopoFolder",
       {open(kFlag, ENOENT)},
       {},
       false,
       Cause::kFileMissing,
       Table::kIsBigLittle,
       ENOENT,
       "this kernel has no cputopo nodes"},
      {"FlagMissingInAFolderThatExists",
       {open(kFlag, ENOENT)},
       {},
       true,
       Cause::kFileMissing,
       Table::kIsBigLittle,
       ENOENT,
       "cputopo/is_big_little cannot be opened (missing)"},
      {"CountDenied", join({file(kFlag, {}, record(1, 0)), {open(kCount, EACCES)}}), record(1, 0),
       true, Cause::kFileDenied, Table::kNrClusters, EACCES, "permission denied"},
      {"CountOtherError", join({file(kFlag, {}, record(1, 0)), {open(kCount, EIO)}}), record(1, 0),
       true, Cause::kFileError, Table::kNrClusters, EIO, "cannot be opened"},
      {"FiveClusters", header(1, 5), record(1, 5), true, Cause::kClusterCountOutOfRange,
       Table::kNrClusters, 0, "gives 5, so nr_clusters is 5"},
      {"CountWithoutNumber", header(1, 0, 0), record(1, 0), true, Cause::kClusterCountOutOfRange,
       Table::kNrClusters, 0, "gives no number"},
      {"LittleMaskMissing",
       join({header(0, 2), {open(kPerCluster, ENOENT), open(kLittle, ENOENT)}}), record(0, 2), true,
       Cause::kFileMissing, Table::kLittleCpumask, ENOENT,
       "must come from the little and big mask files"},
      {"BigMaskMissing",
       join({header(1, 2),
             {open(kPerCluster, ENOENT)},
             file(kLittle, {}, record(1, 2, {0xf})),
             {open(kBig, ENOENT)}}),
       record(1, 2, {0xf}), true, Cause::kFileMissing, Table::kBigCpumask, ENOENT,
       "cluster 1's mask must come from cputopo/big_cpumask"},
      {"ThreeClustersWithoutPerClusterFile",
       join({header(1, 3),
             {open(kPerCluster, ENOENT)},
             file(kLittle, {}, record(1, 3, {0xf})),
             file(kBig, {}, record(1, 3, {0xf, 0xf0}))}),
       record(1, 3, {0xf, 0xf0}), true, Cause::kTooManyClustersForBigLittle, Table::kUnknown, 0,
       "describe two clusters only"},
  };
}

class ExplainTopologyFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ExplainTopologyFailures, NameTheCauseAndTheDecidingEntry) {
  const FailureCase& c = GetParam();
  const StageFacts facts = explainTopology(c.events, -1, c.after, currentTables(""), c.cputopo);
  ASSERT_TRUE(facts.failure.has_value());
  EXPECT_EQ(causeCode(c.cause), std::string(causeCode(facts.failure->cause)));
  EXPECT_EQ(c.table, facts.failure->entry.table);
  EXPECT_EQ(c.error, facts.failure->error);
  Report report;
  EXPECT_NE(std::string::npos, reasonWords(*facts.failure, report).find(c.words))
      << reasonWords(*facts.failure, report);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExplainTopologyFailures, ::testing::ValuesIn(failureCases()),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(ExplainTopologyTest, ANullEntryIsNamedThoughNothingWasOpened) {
  TableSnapshot tables = currentTables("");
  tables.entries[{Table::kNrClusters, 0}] = std::nullopt;
  const Events events = file(kFlag, {}, record(1, 0));
  const StageFacts facts = explainTopology(events, -1, record(1, 0), tables, true);
  ASSERT_TRUE(facts.failure.has_value());
  EXPECT_EQ(Cause::kNullEntry, facts.failure->cause);
  EXPECT_EQ(Table::kNrClusters, facts.failure->entry.table);
  EXPECT_EQ(1u, facts.files.size());
}

TEST(ExplainTopologyTest, TakesTheMasksThatConvertedAndNoMore) {
  const VCodecCPUInfo after = record(1, 3, {0xf, 0xf0});
  const Events events = join({header(1, 3), file(kPerCluster,
                                                 {scan(kPerCluster, "%*s %x", 1, {0xf}),
                                                  scan(kPerCluster, "%*s %x", 1, {0xf0}),
                                                  scan(kPerCluster, "%*s %x", -1, {0})},
                                                 after)});
  const StageFacts facts = explainTopology(events, 0, after, currentTables(""), true);
  EXPECT_FALSE(facts.failure.has_value());
  ASSERT_EQ(3u, facts.files.size());
  EXPECT_EQ("is_big_little = 1 (big.LITTLE)", tookWords(facts.files[0], std::nullopt));
  EXPECT_EQ("nr_clusters = 3", tookWords(facts.files[1], std::nullopt));
  EXPECT_EQ("masks: cluster 0 0xf, cluster 1 0xf0", tookWords(facts.files[2], std::nullopt));
}

TEST(ExplainTopologyTest, AFailedOpenSaysMissingOrDeniedInTheStatusColumn) {
  const Events events = join({file(kFlag, {}, record(1, 0)), {open(kCount, EACCES)}});
  const StageFacts facts = explainTopology(events, -1, record(1, 0), currentTables(""), true);
  ASSERT_EQ(2u, facts.files.size());
  EXPECT_STREQ("opened", statusWord(facts.files[0]));
  EXPECT_STREQ("denied", statusWord(facts.files[1]));
  FileFact missing = facts.files[1];
  missing.error = ENOENT;
  EXPECT_STREQ("missing", statusWord(missing));
  missing.error = EIO;
  EXPECT_STREQ("error", statusWord(missing));
}

}  // namespace
