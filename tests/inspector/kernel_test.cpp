// SPDX-License-Identifier: Apache-2.0
#include "facts/kernel.h"

#include <gtest/gtest.h>

#include "print/words.h"

namespace {

KernelCpu cpu(int32_t n, const char* related, std::optional<int64_t> capacity,
              std::optional<int64_t> maxFreq = std::nullopt) {
  KernelCpu c;
  c.cpu = n;
  c.related_cpus = related;
  c.cpu_capacity = capacity;
  c.cpuinfo_max_freq = maxFreq;
  return c;
}

VCodecCPUInfo twoClusters(int32_t rank0, int32_t rank1) {
  VCodecCPUInfo r{};
  r.nr_clusters = 2;
  r.cpumask[0] = 0x3;
  r.cpumask[1] = 0xc;
  r.capacity[0] = rank0;
  r.capacity[1] = rank1;
  return r;
}

std::vector<std::string> words(const std::vector<Disagreement>& all) {
  std::vector<std::string> out;
  out.reserve(all.size());
  for (const Disagreement& d : all) out.push_back(disagreementWords(d));
  return out;
}

struct RankCase {
  const char* name;
  int32_t rank0, rank1;
  int64_t capacity0, capacity1;
  std::vector<std::string> want;
};

// Named in test output by its name; its bytes hold padding.
void PrintTo(const RankCase& c, std::ostream* os) { *os << c.name; }

const RankCase kRankCases[] = {
    {"Agree", 1, 2, 512, 1024, {}},
    {"FirstRanksLowerButTheKernelSaysHigher",
     1,
     2,
     1024,
     512,
     {"clusters 0 and 1 rank 1 and 2, but cpu_capacity gives 1024 and 512"}},
    {"FirstRanksHigherButTheKernelSaysLower",
     2,
     1,
     512,
     1024,
     {"clusters 0 and 1 rank 2 and 1, but cpu_capacity gives 512 and 1024"}},
    {"SharedRankWithDifferentCapacities",
     1,
     1,
     512,
     1024,
     {"clusters 0 and 1 share rank 1, but cpu_capacity gives 512 and 1024"}},
};

class KernelRanks : public ::testing::TestWithParam<RankCase> {};

TEST_P(KernelRanks, AgainstCpuCapacity) {
  const RankCase& c = GetParam();
  KernelView view;
  view.cpus = {cpu(0, "0 1", c.capacity0), cpu(1, "0 1", c.capacity0), cpu(2, "2 3", c.capacity1),
               cpu(3, "2 3", c.capacity1)};
  EXPECT_EQ(c.want, words(compareWithKernel(view, twoClusters(c.rank0, c.rank1), 0)));
}

INSTANTIATE_TEST_SUITE_P(Cases, KernelRanks, ::testing::ValuesIn(kRankCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A cluster's CPUs may give different capacities; the cluster stands for its highest one.
struct SpreadCase {
  const char* name;
  int32_t rank0, rank1;
  int64_t cpu0, cpu1, cpu2, cpu3;
  std::vector<std::string> want;
};

void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.name; }

const SpreadCase kSpreadCases[] = {
    // Lowest 100 against 500 would agree with the ranks; highest 900 against 600 does not.
    {"HighestDisagrees",
     1,
     2,
     100,
     900,
     500,
     600,
     {"clusters 0 and 1 rank 1 and 2, but cpu_capacity gives 900 and 600"}},
    // And the other way round: highest agrees although the lowest would not.
    {"HighestAgrees", 2, 1, 900, 100, 600, 500, {}},
};

class KernelRankSpread : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(KernelRankSpread, TakesEachClustersHighestCapacity) {
  const SpreadCase& c = GetParam();
  KernelView view;
  view.cpus = {cpu(0, "0 1", c.cpu0), cpu(1, "0 1", c.cpu1), cpu(2, "2 3", c.cpu2),
               cpu(3, "2 3", c.cpu3)};
  EXPECT_EQ(c.want, words(compareWithKernel(view, twoClusters(c.rank0, c.rank1), 0)));
}

INSTANTIATE_TEST_SUITE_P(Cases, KernelRankSpread, ::testing::ValuesIn(kSpreadCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(KernelTest, PoliciesThatAreNoClusterAndClustersWithoutPolicy) {
  KernelView view;
  view.cpus = {cpu(0, "0 1 2 3", std::nullopt), cpu(2, "0 1 2 3", std::nullopt)};
  EXPECT_EQ((std::vector<std::string>{
                "the cpufreq policy of CPUs 0-3 (related_cpus) is not one of the library's "
                "clusters",
                "cluster 0 (CPUs 0-1) matches no cpufreq policy (related_cpus)",
                "cluster 1 (CPUs 2-3) matches no cpufreq policy (related_cpus)"}),
            words(compareWithKernel(view, twoClusters(1, 2), -4)));
}

TEST(KernelTest, RanksAreComparedOnlyAfterASuccessfulQuery) {
  KernelView view;
  view.cpus = {cpu(0, "0 1", 1024, 3000), cpu(2, "2 3", 512, 1000)};
  EXPECT_EQ(2u, compareWithKernel(view, twoClusters(1, 2), 0).size());
  EXPECT_TRUE(compareWithKernel(view, twoClusters(1, 2), -4).empty());
}

TEST(KernelTest, ParsesBothListForms) {
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 8}), parseCpuList("0-3,8\n"));
  EXPECT_EQ((std::vector<int32_t>{4, 5, 6, 7}), parseCpuList("4 5 6 7 \n"));
  EXPECT_TRUE(parseCpuList("x").empty());
}

}  // namespace
