// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "events_fixture.h"
#include "facts/stages.h"
#include "print/words.h"

namespace {

using namespace fixture;

Entry dump(int32_t cluster) { return {Table::kPpmDump, cluster}; }
Entry freq(int32_t cpu) { return {Table::kScalingFrequencies, cpu}; }
Entry affected(int32_t cpu) { return {Table::kAffectedCpus, cpu}; }

VCodecCPUInfo topology(std::vector<uint32_t> masks) {
  VCodecCPUInfo r{};
  r.nr_clusters = static_cast<int32_t>(masks.size());
  for (size_t i = 0; i < masks.size(); ++i) r.cpumask[i] = masks[i];
  return r;
}

VCodecCPUInfo withValues(VCodecCPUInfo r, int32_t cluster, std::vector<int32_t> values) {
  r.nr_opps[cluster] = static_cast<int32_t>(values.size());
  for (size_t j = 0; j < values.size(); ++j) r.opp_table[cluster][j] = values[j];
  return r;
}

Event listed(int32_t cpu, int result, int64_t value) {
  return scan(affected(cpu), "%d", result, {value});
}

// The affected list opens inside the frequency list's open and closes first.
Events cluster(int32_t cpu, std::vector<Event> list, const VCodecCPUInfo& atClose) {
  Events out = {open(freq(cpu)), open(affected(cpu))};
  for (Event& e : list) out.push_back(std::move(e));
  out.push_back(close(affected(cpu)));
  out.push_back(close(freq(cpu), atClose));
  return out;
}

TEST(ExplainOppTest, FirstCpuMissingFromItsAffectedListIsRefused) {
  // meizu-pro-6: CPU 0 is offline, so its policy's list names CPU 4 only.
  const VCodecCPUInfo topo = topology({0xf, 0xf0});
  Events scaling = {open(freq(0)), open(affected(0)), listed(0, 1, 4)};
  for (int k = 1; k < 32; ++k) scaling.push_back(listed(0, -1, 4));
  scaling.push_back(close(affected(0)));
  scaling.push_back(close(freq(0)));
  const StageFacts facts =
      explainOperatingPoints({open(dump(0), ENOENT)}, -1, scaling, -1, topo, currentTables(""));
  ASSERT_TRUE(facts.failure.has_value());
  EXPECT_EQ(Cause::kFirstCpuNotAffected, facts.failure->cause);
  EXPECT_EQ(affected(0), facts.failure->entry);
  EXPECT_EQ(0, facts.failure->cluster);
  Report report;
  EXPECT_EQ(
      "CPU 0 is cluster 0's first CPU; cpu0/cpufreq/affected_cpus lists 4 only, so cpufreq is "
      "refused for cluster 0",
      reasonWords(*facts.failure, report));
  ASSERT_EQ(3u, facts.files.size());
  EXPECT_NE(std::string::npos,
            tookWords(facts.files[0], std::nullopt).find("read again from cpufreq"));
}

// The stage keeps that the list went on with text, so the reason can say so.
TEST(ExplainOppTest, AnAffectedListThatGoesOnWithTextIsSaidTo) {
  const VCodecCPUInfo topo = topology({0xf, 0xf0});
  const Events scaling = cluster(0, {listed(0, 1, 4), listed(0, 0, 0)}, topo);
  const StageFacts facts =
      explainOperatingPoints({open(dump(0), ENOENT)}, -1, scaling, -1, topo, currentTables(""));
  ASSERT_TRUE(facts.failure.has_value());
  EXPECT_EQ(Cause::kFirstCpuNotAffected, facts.failure->cause);
  EXPECT_FALSE(facts.failure->converted_all);
  Report report;
  EXPECT_EQ(
      "CPU 0 is cluster 0's first CPU; cpu0/cpufreq/affected_cpus lists 4 only, then text that is "
      "not a number, so cpufreq is refused for cluster 0",
      reasonWords(*facts.failure, report));
  ASSERT_EQ(3u, facts.files.size());
  EXPECT_FALSE(facts.files[2].took.converted_all);
}

TEST(ExplainOppTest, AMissingAffectedListIsBlamedAndNotTheFrequencyList) {
  const VCodecCPUInfo topo = topology({0xf, 0xf0});
  const Events scaling = {open(freq(4)), open(affected(4), ENOENT), close(freq(4))};
  const Events first = cluster(0, {listed(0, 1, 0)}, withValues(topo, 0, {900, 800}));
  const StageFacts facts = explainOperatingPoints(
      {open(dump(0), ENOENT)}, -1, join({first, scaling}), -1, topo, currentTables(""));
  ASSERT_TRUE(facts.failure.has_value());
  EXPECT_EQ(Cause::kFileMissing, facts.failure->cause);
  EXPECT_EQ(affected(4), facts.failure->entry);
  EXPECT_EQ(1, facts.failure->cluster);
  EXPECT_EQ("cluster 0: 2 values, first 900, last 800", tookWords(facts.files[1], std::nullopt));
  EXPECT_EQ("reads 0: CPU 0 is among them", tookWords(facts.files[2], std::nullopt));
}

TEST(ExplainOppTest, ACpuPastTheTablesGivesItsOwnCause) {
  // CPU 16 first: the per-CPU tables have no entry, so nothing is opened.
  const StageFacts facts = explainOperatingPoints({open(dump(0), ENOENT)}, -1, {}, -1,
                                                  topology({0x10000}), currentTables(""));
  ASSERT_TRUE(facts.failure.has_value());
  EXPECT_EQ(Cause::kNoCpuInTables, facts.failure->cause);
  Report report;
  EXPECT_NE(std::string::npos,
            reasonWords(*facts.failure, report).find("has no CPU among 0 to 15"));
}

TEST(ExplainOppTest, EveryDumpReadIsNoFailure) {
  const VCodecCPUInfo topo = topology({0xf});
  const StageFacts facts =
      explainOperatingPoints(file(dump(0), {scan(dump(0), "%d", 1, {5})}, withValues(topo, 0, {5})),
                             0, {}, 0, topo, currentTables(""));
  EXPECT_FALSE(facts.failure.has_value());
  ASSERT_EQ(1u, facts.files.size());
  EXPECT_EQ("cluster 0: 1 value, 5", tookWords(facts.files[0], std::nullopt));
}

}  // namespace
