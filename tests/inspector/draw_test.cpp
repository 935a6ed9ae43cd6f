// SPDX-License-Identifier: Apache-2.0
#include "draw.h"

#include <gtest/gtest.h>

#include "glance_fixture.h"

namespace {

TEST(DrawTest, FormatFollowsTheEnding) {
  for (const auto& [file, format] :
       std::vector<std::pair<std::string, DrawFormat>>{{"a.png", DrawFormat::kPng},
                                                       {"dir.svg/a.svg", DrawFormat::kSvg},
                                                       {"a.pdf", DrawFormat::kPdf},
                                                       {"a.txt", DrawFormat::kText},
                                                       {"-", DrawFormat::kStdout}}) {
    EXPECT_EQ(format, drawFormatOf(file)) << file;
  }
  for (const char* file : {"a.PNG", "a.jpg", "a", ".png", "a.png.gz", "", "--"}) {
    EXPECT_FALSE(drawFormatOf(file)) << file;
  }
}

TEST(DrawTest, ClustersComeInRankOrderTheUnrankedLast) {
  Report r = glanceReport({0x30, 0x0f, 0xc0, 0x100}, {{2000000}, {1000000}, {2400000}, {}},
                          {2, 1, 0, 3}, {{0xd0b, 76}, {0xd05, 55}, {0xd44, -1}, {0xd0b, 76}});
  const Picture p = pictureOf(r, "x", nullptr);
  std::vector<int32_t> order;
  for (const DrawnCluster& c : p.clusters) order.push_back(c.index);
  EXPECT_EQ((std::vector<int32_t>{1, 0, 3, 2}), order);
  EXPECT_EQ(3, p.top_rank);
  EXPECT_EQ("Cortex-X1", p.clusters[3].core);
}

TEST(DrawTest, OperatingPointsGoLowestFirstAndOfflineCpusAreMarked) {
  Report r = glanceReport({0x0f}, {{1800000, 600000, 1200000}}, {1}, {{0xd05, 55}});
  r.kernel.online = "0-1,3";
  const Picture p = pictureOf(r, "", nullptr);
  ASSERT_EQ(1u, p.clusters.size());
  EXPECT_EQ((std::vector<int32_t>{600000, 1200000, 1800000}), p.clusters[0].opps);
  std::vector<bool> offline;
  for (const DrawnCpu& cpu : p.clusters[0].cpus) offline.push_back(cpu.offline);
  EXPECT_EQ((std::vector<bool>{false, false, true, false}), offline);
  EXPECT_EQ("/: result 0 ok", p.title);
}

TEST(DrawTest, AFailingClusterIsDrawnAsFarAsTheStagesGot) {
  Report r = glanceReport({0x0f, 0xf0, 0x300}, {{900000}, {}, {}}, {0, 0, 0},
                          {{0xd05, 55}, {0xd0b, 76}, {0xd0b, 76}});
  r.result = VCODEC_CPUINFO_ERR_OPP_TABLE;
  Failure f;
  f.stage = Stage::kOperatingPoints;
  f.cause = Cause::kFileMissing;
  f.path = "/sys/devices/system/cpu/cpu4/cpufreq/scaling_available_frequencies";
  f.cluster = 1;
  r.failure = f;
  const Picture p = pictureOf(r, "dump", nullptr);
  ASSERT_EQ(3u, p.clusters.size());
  EXPECT_TRUE(p.clusters[0].opps_read);
  EXPECT_FALSE(p.clusters[1].opps_read);
  EXPECT_FALSE(p.clusters[2].opps_read);
  EXPECT_FALSE(p.clusters[0].failed);
  EXPECT_EQ(
      "the operating-point stage failed (file-missing): cpu4/cpufreq/scaling_available_frequencies",
      p.clusters[1].failed.value_or(""));
  EXPECT_FALSE(p.failed);
  const std::string art = asciiArt(p);
  EXPECT_NE(std::string::npos, art.find("| operating points not read")) << art;
  EXPECT_NE(std::string::npos, art.find("| 900000 kHz |")) << art;
}

TEST(DrawTest, CpusInNoClusterAreListedWithTheirOfflineMark) {
  Report r = glanceReport({0x3}, {{1000000}}, {1}, {{0xd05, 55}});
  for (int32_t cpu : {2, 3}) {
    CpuFacts c;
    c.cpu = cpu;
    r.cpus.push_back(c);
  }
  r.kernel.online = "0-2";
  const Picture p = pictureOf(r, "", nullptr);
  EXPECT_EQ("CPUs in no cluster: 2 3 (offline)", unplacedWords(p));
  EXPECT_NE(std::string::npos, asciiArt(p).find("\nCPUs in no cluster: 2 3 (offline)\n"));
  // Without the kernel's online list no CPU is known to be offline.
  r.kernel.online.reset();
  EXPECT_EQ("CPUs in no cluster: 2 3", unplacedWords(pictureOf(r, "", nullptr)));
}

// The masks are 32 bits wide: CPUs 16 to 31 are drawn in their clusters, not outside them.
TEST(DrawTest, CpusPast15AreDrawnInTheirClusters) {
  Report r =
      glanceReport({0x3, 0x30000}, {{1000000}, {2000000}}, {1, 2}, {{0xd05, 55}, {0xd0b, 76}});
  r.kernel.online = "0-1,16";
  const Picture p = pictureOf(r, "", nullptr);
  EXPECT_TRUE(p.unplaced.empty()) << unplacedWords(p);
  ASSERT_EQ(2u, p.clusters.size());
  std::vector<std::pair<int32_t, bool>> cpus;
  for (const DrawnCpu& cpu : p.clusters[1].cpus) cpus.emplace_back(cpu.cpu, cpu.offline);
  EXPECT_EQ((std::vector<std::pair<int32_t, bool>>{{16, false}, {17, true}}), cpus);
}

// A failing cluster with no CPU is still drawn, with its failure.
TEST(DrawTest, AFailingClusterWithAMaskOf0IsDrawn) {
  Report r = glanceReport({0x0f, 0}, {{900000}, {}}, {0, 0}, {{0xd05, 55}});
  r.result = VCODEC_CPUINFO_ERR_OPP_TABLE;
  Failure f;
  f.stage = Stage::kOperatingPoints;
  f.cause = Cause::kFileMissing;
  f.path = "/sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies";
  f.cluster = 1;
  r.failure = f;
  const Picture p = pictureOf(r, "", nullptr);
  ASSERT_EQ(2u, p.clusters.size());
  EXPECT_EQ(1, p.clusters[1].index);
  EXPECT_TRUE(p.clusters[1].cpus.empty());
  EXPECT_EQ(
      "the operating-point stage failed (file-missing): cpu0/cpufreq/scaling_available_frequencies",
      p.clusters[1].failed.value_or(""));
  EXPECT_NE(std::string::npos, asciiArt(p).find("cpu0/cpufreq/scaling_available_frequencies"));
}

TEST(DrawTest, PlansFilesAreAddedAndItsAssumptionsAssumed) {
  const Report r = glanceReport({0x0f}, {{1000000}}, {1}, {{0xd05, 55}});
  std::vector<AddedFile> added(2);
  added[0].path = "/sys/devices/system/cpu/cputopo/nr_clusters";
  added[0].from = "the topology lists";
  added[1].path = "/sys/devices/system/cpu/cpu0/of_node/compatible";
  added[1].basis = "assumption";
  added[1].assumption = "the part is a Cortex-A55";
  const Picture p = pictureOf(r, "dump", &added);
  ASSERT_EQ(2u, p.added.size());
  EXPECT_EQ("added from the topology lists", p.added[0].note);
  EXPECT_EQ("assumed: the part is a Cortex-A55", p.added[1].note);
  EXPECT_EQ("dump with plan's files: result 0 ok", p.title);
}

TEST(DrawTest, FilesTheDomainMayNotReadAreMarkedOnce) {
  Report r = glanceReport({0x0f}, {{1000000}}, {1}, {{0xd05, 55}});
  r.domain = "mediacodec";
  for (const auto& [path, allowed] :
       std::vector<std::pair<std::string, std::optional<bool>>>{{"/proc/cpuinfo", false},
                                                                {"/a", true},
                                                                {"/b", std::nullopt},
                                                                {"/proc/cpuinfo", false}}) {
    FileFact f;
    f.path = path;
    f.allowed = allowed;
    r.files.push_back(f);
  }
  const Picture p = pictureOf(r, "", nullptr);
  ASSERT_EQ(1u, p.denied.size());
  EXPECT_EQ("/proc/cpuinfo", p.denied[0].path);
  EXPECT_EQ("mediacodec may not read it", p.denied[0].note);
}

#ifdef OAL_HAVE_CAIRO
uint32_t bigEndian(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

TEST(DrawTest, CairoWritesEachFormatSizedToItsContent) {
  const Report two =
      glanceReport({0x0f, 0xf0}, {{1000000}, {2000000}}, {1, 2}, {{0xd05, 55}, {0xd0b, 76}});
  const Report four = glanceReport({0x3, 0xc, 0x30, 0xc0}, {{1}, {2}, {3}, {4}}, {1, 2, 3, 4},
                                   {{0xd05, 55}, {0xd05, 55}, {0xd0b, 76}, {0xd44, -1}});
  std::string bytes;
  std::string why;
  ASSERT_TRUE(drawWithCairo(pictureOf(two, "two", nullptr), DrawFormat::kPng, bytes, why)) << why;
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), bytes.substr(0, 8));
  const uint32_t width = bigEndian(bytes, 16);
  EXPECT_GE(width, 300u);
  EXPECT_GE(bigEndian(bytes, 20), 150u);
  ASSERT_TRUE(drawWithCairo(pictureOf(four, "four", nullptr), DrawFormat::kPng, bytes, why));
  EXPECT_GT(bigEndian(bytes, 16), width);

  ASSERT_TRUE(drawWithCairo(pictureOf(two, "two", nullptr), DrawFormat::kSvg, bytes, why));
  EXPECT_NE(std::string::npos, bytes.find("<svg"));
  EXPECT_NE(std::string::npos, bytes.find("cluster 1  rank 2: CPUs 4 5 6 7, Cortex-A76"));
  ASSERT_TRUE(drawWithCairo(pictureOf(two, "two", nullptr), DrawFormat::kPdf, bytes, why));
  EXPECT_EQ("%PDF-", bytes.substr(0, 5));
  EXPECT_NE(std::string::npos, bytes.find("/Title (two: result 0 ok)"));
  EXPECT_FALSE(drawWithCairo(pictureOf(two, "two", nullptr), DrawFormat::kText, bytes, why));
}

TEST(DrawTest, SvgWordsAreEscaped) {
  const Report r = glanceReport({0x1}, {{1}}, {1}, {{0xd05, 55}});
  std::string bytes;
  std::string why;
  ASSERT_TRUE(drawWithCairo(pictureOf(r, "<a&b>", nullptr), DrawFormat::kSvg, bytes, why));
  EXPECT_NE(std::string::npos, bytes.find("<title>&lt;a&amp;b&gt;: result 0 ok</title>"));
}
#endif

}  // namespace
