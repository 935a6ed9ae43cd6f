// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "events_fixture.h"
#include "facts/stages.h"

namespace {

using namespace fixture;

const Entry kCpuinfo{Table::kCpuinfo, 0};

Events lookup(int32_t cpu, int32_t m) { return join({file(kCpuinfo, {}), {model(cpu, m)}}); }

VCodecCPUInfo clusters(std::vector<uint32_t> masks) {
  VCodecCPUInfo r{};
  r.nr_clusters = static_cast<int32_t>(masks.size());
  for (size_t i = 0; i < masks.size(); ++i) r.cpumask[i] = masks[i];
  return r;
}

TEST(ExplainCapacityTest, TheClusterWhoseCpusAllGiveNoModelFails) {
  // Cluster 0 finds its model at CPU 1; cluster 1 tries CPUs 4 and 5 in vain.
  const Events events = join({lookup(0, -1), lookup(1, 55), lookup(4, -1), lookup(5, -1)});
  const StageFacts facts = explainCapacity(events, -1, clusters({0x3, 0x30}));
  ASSERT_TRUE(facts.failure.has_value());
  EXPECT_EQ(Cause::kNoCoreModel, facts.failure->cause);
  EXPECT_EQ(1, facts.failure->cluster);
  EXPECT_EQ(0x30u, facts.failure->mask);
  EXPECT_EQ(4u, facts.files.size());
}

TEST(ExplainCapacityTest, AClusterWithoutCpusFailsWithTheSameCause) {
  const StageFacts facts = explainCapacity(lookup(0, 53), -1, clusters({0x1, 0x0}));
  ASSERT_TRUE(facts.failure.has_value());
  EXPECT_EQ(Cause::kNoCoreModel, facts.failure->cause);
  EXPECT_EQ(1, facts.failure->cluster);
  EXPECT_FALSE(facts.failure->path.has_value());
}

TEST(ExplainCapacityTest, SplitsLookupsAtEachModel) {
  const std::vector<Events> lookups = splitLookups(join({lookup(0, -1), lookup(4, 76)}));
  ASSERT_EQ(2u, lookups.size());
  EXPECT_EQ(0, lookups[0].back().cpu);
  EXPECT_EQ(76, lookups[1].back().model);
}

}  // namespace
