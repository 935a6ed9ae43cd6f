// SPDX-License-Identifier: Apache-2.0
#include "draw/draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>

#include "files/printable.h"
#include "glance_fixture.h"

namespace {

// Checks how a Report is turned into a Picture and how that Picture comes out as ASCII art or,
// where cairo is built in, as PNG, SVG and PDF bytes. The picture tests build a Report with
// glanceReport, change the fields under test, and pass it to pictureOf with a root for the title
// and, as a pointer that may be null, the files plan added. Assertions then read the Picture's
// fields or search the drawn text. The cairo tests share small parsers that recover sizes,
// descriptions and line positions from the output bytes, so layout is checked without comparing
// whole images.
TEST(DrawTest, FormatFollowsTheEnding) {
  for (const auto& [file, format] :
       std::vector<std::pair<std::string, DrawFormat>>{{"a.png", DrawFormat::kPng},
                                                       {"dir.svg/a.svg", DrawFormat::kSvg},
                                                       {"a.pdf", DrawFormat::kPdf},
                                                       {"a.txt", DrawFormat::kText},
                                                       {"-", DrawFormat::kStdout}}) {
    EXPECT_EQ(format, drawFormatOf(file)) << file;
  }
  // No format comes back for these: the ending is matched by case, only the last ending counts, a
  // bare ending needs a name before it, and two dashes are not the single dash of standard output.
  for (const char* file : {"a.PNG", "a.jpg", "a", ".png", "a.png.gz", "", "--"}) {
    EXPECT_FALSE(drawFormatOf(file)) << file;
  }
}

TEST(DrawTest, ClustersComeInRankOrderTheUnrankedLast) {
  // The masks give cluster 0 CPUs 4-5, cluster 1 CPUs 0-3, cluster 2 CPUs 6-7 and cluster 3 CPU 8.
  // Their ranks are 2, 1, 0 and 3, where 0 means unranked, so sorting by rank gives 1, 0, 3 and
  // then cluster 2, although 0 is the smallest number.
  Report r = glanceReport({0x30, 0x0f, 0xc0, 0x100}, {{2000000}, {1000000}, {2400000}, {}},
                          {2, 1, 0, 3}, {{0xd0b, 76}, {0xd05, 55}, {0xd44, -1}, {0xd0b, 76}});
  const Picture p = pictureOf(r, "x", nullptr);
  std::vector<int32_t> order;
  for (const DrawnCluster& c : p.clusters) order.push_back(c.index);
  EXPECT_EQ((std::vector<int32_t>{1, 0, 3, 2}), order);
  EXPECT_EQ(3, p.top_rank);
  // Position 3 holds cluster 2, whose model is -1, so the core's name has to come from its part
  // number 0xd0d44's sibling field in the Report and not from a model.
  EXPECT_EQ("Cortex-X1", p.clusters[3].core);
}

TEST(DrawTest, OperatingPointsGoLowestFirstAndOfflineCpusAreMarked) {
  Report r = glanceReport({0x0f}, {{1800000, 600000, 1200000}}, {1}, {{0xd05, 55}});
  // Of CPUs 0 to 3 in mask 0x0f, this list leaves out only CPU 2, so the third flag alone is true.
  r.kernel.online = "0-1,3";
  const Picture p = pictureOf(r, "", nullptr);
  ASSERT_EQ(1u, p.clusters.size());
  EXPECT_EQ((std::vector<int32_t>{600000, 1200000, 1800000}), p.clusters[0].opps);
  std::vector<bool> offline;
  for (const DrawnCpu& cpu : p.clusters[0].cpus) offline.push_back(cpu.offline);
  EXPECT_EQ((std::vector<bool>{false, false, true, false}), offline);
  // An empty root is titled as "/", the running machine's own tree.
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
  // The cluster index ties the failure to one box: cluster 1 carries the words and the picture's
  // own failed field stays empty.
  f.cluster = 1;
  r.failure = f;
  const Picture p = pictureOf(r, "dump", nullptr);
  ASSERT_EQ(3u, p.clusters.size());
  // Cluster 0 was read before the stage stopped. Cluster 2 comes after the failing one, so it
  // counts as unread too, but it has no failure words of its own.
  EXPECT_TRUE(p.clusters[0].opps_read);
  EXPECT_FALSE(p.clusters[1].opps_read);
  EXPECT_FALSE(p.clusters[2].opps_read);
  EXPECT_FALSE(p.clusters[0].failed);
  // The words leave out the leading /sys/devices/system/cpu/ of the path, which keeps the line
  // short in the box.
  EXPECT_EQ(
      "the operating-point stage failed (file-missing): cpu4/cpufreq/scaling_available_frequencies",
      p.clusters[1].failed.value_or(""));
  EXPECT_FALSE(p.failed);
  const std::string art = asciiArt(p);
  EXPECT_NE(std::string::npos, art.find("| operating points not read")) << art;
  // Frequencies are padded to seven digits, hence the two spaces before 900000.
  EXPECT_NE(std::string::npos, art.find("|  900000 kHz [")) << art;
}

TEST(DrawTest, CpusInNoClusterAreListedWithTheirOfflineMark) {
  Report r = glanceReport({0x3}, {{1000000}}, {1}, {{0xd05, 55}});
  // CPUs 2 and 3 are known to the report but are in no cluster's mask (0x3 holds CPUs 0 and 1),
  // which is what makes them unplaced.
  for (int32_t cpu : {2, 3}) {
    CpuFacts c;
    c.cpu = cpu;
    r.cpus.push_back(c);
  }
  r.kernel.online = "0-2";
  const Picture p = pictureOf(r, "", nullptr);
  // The mark belongs to the CPU just before it: 2 is in the online list "0-2" and only 3 is
  // offline.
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
  // Mask 0x30000 has bits 16 and 17 set. The online list names 16 but not 17, so the offline mark
  // must also work past CPU 15.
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
  // The empty cluster keeps its index and its place after cluster 0, so the failure's cluster
  // number still finds its box.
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
  // A file with a source is noted as added from it, while one whose basis is "assumption" is noted
  // with the assumption's words. The non-null pointer is what puts "with plan's files" in the
  // title.
  const Picture p = pictureOf(r, "dump", &added);
  ASSERT_EQ(2u, p.added.size());
  EXPECT_EQ("added from the topology lists", p.added[0].note);
  EXPECT_EQ("assumed: the part is a Cortex-A55", p.added[1].note);
  EXPECT_EQ("dump with plan's files: result 0 ok", p.title);
}

TEST(DrawTest, FilesTheDomainMayNotReadAreMarkedOnce) {
  Report r = glanceReport({0x0f}, {{1000000}}, {1}, {{0xd05, 55}});
  r.domain = "mediacodec";
  // Only an explicit false counts as denied. An empty optional means that the answer is not known,
  // so /b is left out just like the allowed /a, and the repeated /proc/cpuinfo gives one entry.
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

// One report setup and the exact title expected from it. The words come in a fixed order: root,
// overlay or kit note, plan, domain, result.
struct TitleCase {
  const char* name;
  std::string root;
  bool overlay;
  // Read together with overlay: when overlay is true and this is empty, the title says "a plan's
  // overlay" and names no root.
  std::optional<std::string> overlay_of;
  bool kit;
  std::optional<std::string> domain;
  // Chooses between a pointer to an empty list and a null pointer as pictureOf's last argument.
  bool plan;
  std::string title;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

// In the control-byte case the literal is split after \x01, because a hex escape takes in as many
// hex digits as follow and would swallow the "b". Expected titles hold visible escapes: byte 0x1b
// becomes the two characters \e, and the lone byte 0xe9, which is not valid UTF-8, becomes \xe9.
const TitleCase kTitleCases[] = {
    {"ThisMachine", "", false, {}, false, {}, false, "/: result 0 ok"},
    {"OverlayOfItsRoot",
     "out/ov",
     true,
     "caps/pixel",
     false,
     {},
     false,
     "out/ov (overlay of caps/pixel): result 0 ok"},
    {"OverlayThatNamesNoRoot",
     "ov",
     true,
     {},
     false,
     {},
     false,
     "ov (a plan's overlay): result 0 ok"},
    {"KitFolder", "kit", false, {}, true, {}, false, "kit (kit folder): result 0 ok"},
    {"WithPlanAsDomain",
     "dump",
     false,
     {},
     false,
     "mediacodec",
     true,
     "dump with plan's files as mediacodec: result 0 ok"},
    {"ControlBytesEscaped",
     "a\x01"
     "b\x1b[2J",
     false,
     {},
     false,
     {},
     false,
     "a\\x01b\\e[2J: result 0 ok"},
    {"NotUtf8Escaped", "caf\xe9", false, {}, false, {}, false, "caf\\xe9: result 0 ok"},
    {"HostileOverlayRootEscaped",
     "ov",
     true,
     "x\ny",
     false,
     {},
     false,
     "ov (overlay of x\\ny): result 0 ok"},
    {"HostileDomainEscaped", "d", false, {}, false, "m\tc", false, "d as m\\tc: result 0 ok"},
};

class DrawTitles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(DrawTitles, SayWhatTheTreeIsPrintably) {
  const TitleCase& c = GetParam();
  Report r = glanceReport({0x0f}, {{1000000}}, {1}, {{0xd05, 55}});
  r.overlay = c.overlay;
  r.overlay_of = c.overlay_of;
  r.kit = c.kit;
  r.domain = c.domain;
  const std::vector<AddedFile> none;
  // The list has no entries, so the title's plan words depend on whether a list was given and not
  // on what it holds.
  const Picture p = pictureOf(r, c.root, c.plan ? &none : nullptr);
  EXPECT_EQ(c.title, p.title);
  // Taking one character more than the title includes the line break, which proves that the title
  // is the whole first line of the art.
  EXPECT_EQ(c.title + "\n", asciiArt(p).substr(0, c.title.size() + 1));
}

// The case name becomes part of the test's name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DrawTitles, ::testing::ValuesIn(kTitleCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(DrawTest, ALongTitleKeepsBothEndsAroundThreeDots) {
  const Report r = glanceReport({0x0f}, {{1000000}}, {1}, {{0xd05, 55}});
  const std::string root = "<" + std::string(4000, 'a') + "\xc3\xa9>";
  const std::string title = pictureOf(r, root, nullptr).title;
  // The limit counts characters, not bytes. The head is "<" and 119 letters, 120 characters. The
  // tail is 105 letters, the two-byte \xc3\xa9 as one character, ">" and the 13 characters of ":
  // result 0 ok", also 120. With the dots that makes 243, and no UTF-8 sequence is cut in half.
  EXPECT_EQ("<" + std::string(119, 'a') + "..." + std::string(105, 'a') + "\xc3\xa9>: result 0 ok",
            title);
}

TEST(DrawTest, StandInClustersAndAssumedFilesAreMarked) {
  // Cluster 2's model is a stand-in by its words; cluster 1's by the evidence plan placed it on.
  const Report r = glanceReport({0x0f, 0x70, 0x80}, {{1000000}, {2000000}, {2400000}}, {1, 2, 3},
                                {{0xd05, 55}, {0xd0b, 76}, {0xd44, 79}});
  std::vector<AddedFile> added(2);
  added[0].path = "/sys/devices/system/cpu/cpu4/of_node/compatible";
  added[0].basis = "assumption";
  added[0].assumption = "CPU 4: placed by cpu_capacity";
  // The file belongs to CPU 4, which is in mask 0x70, so this evidence marks cluster 1 even though
  // its model 76 is the usual one for its part.
  added[0].rank_from = "cpu_capacity";
  added[1].path = "/sys/devices/system/cpu/cputopo/nr_clusters";
  added[1].from = "the topology lists";
  const Picture p = pictureOf(r, "x", &added);
  std::vector<bool> standIn;
  for (const DrawnCluster& c : p.clusters) standIn.push_back(c.stand_in);
  EXPECT_EQ((std::vector<bool>{false, true, true}), standIn);
  EXPECT_EQ("stand-in 79 for Cortex-X1", p.clusters[2].core);
  ASSERT_EQ(2u, p.added.size());
  EXPECT_TRUE(p.added[0].assumed);
  EXPECT_FALSE(p.added[1].assumed);
  const std::string art = asciiArt(p);
  EXPECT_NE(std::string::npos, art.find("+-- cluster 0, rank 1 --")) << art;
  EXPECT_NE(std::string::npos, art.find(" cluster 1, rank 2, stand-in ")) << art;
  EXPECT_NE(std::string::npos, art.find(" cluster 2, rank 3, stand-in ")) << art;
  EXPECT_NE(std::string::npos, art.find("  + /sys/devices/system/cpu/cpu4/of_node/compatible  "
                                        "(assumed: CPU 4: placed by cpu_capacity)"))
      << art;
}

// A topology failure leaves no cluster: the CPUs are drawn as the kernel's policies group them.
TEST(DrawTest, ATopologyFailureDrawsTheCpusByPolicyWithTheirParts) {
  Report r = glanceReport({0x3f, 0xc0}, {{}, {}}, {0, 0}, {{0xd03, -1}, {0xd09, -1}});
  // Clearing the record drops the clusters but keeps the CPU facts that glanceReport filled in, so
  // the parts can still name the cores in each policy's box.
  r.record = {};
  r.result = VCODEC_CPUINFO_ERR_TOPOLOGY;
  r.failure = Failure{};
  // CPU 8 gets facts but no KernelCpu entry below, so no policy claims it and it is listed outside
  // the boxes.
  CpuFacts lone;
  lone.cpu = 8;
  r.cpus.push_back(lone);
  for (int32_t cpu = 0; cpu < 8; ++cpu) {
    KernelCpu k;
    k.cpu = cpu;
    // Both list styles, a range and separate numbers, are given with the line break that sysfs
    // files end in. The headings must show both as ranges: 0-5 and 6-7.
    k.related_cpus = cpu < 6 ? "0-5\n" : "6 7\n";
    r.kernel.cpus.push_back(k);
  }
  const Picture p = pictureOf(r, "a8", nullptr);
  ASSERT_EQ(2u, p.clusters.size());
  std::vector<std::string> seen;
  for (const DrawnCluster& c : p.clusters) {
    EXPECT_TRUE(c.policy);
    EXPECT_FALSE(c.opps_read);
    seen.push_back(headingWords(c) + " " + c.core + " " + std::to_string(c.cpus.size()));
  }
  EXPECT_EQ((std::vector<std::string>{"cpufreq policy 0-5, not a cluster Cortex-A53 6",
                                      "cpufreq policy 6-7, not a cluster Cortex-A73 2"}),
            seen);
  EXPECT_EQ("CPUs in no cluster: 8", unplacedWords(p));
  EXPECT_TRUE(p.failed);
  // Without a topology failure the policies are the clusters' business, not the picture's.
  r.failure->stage = Stage::kCapacity;
  EXPECT_TRUE(pictureOf(r, "a8", nullptr).clusters.empty());
}

TEST(DrawTest, EveryLadderIsOnOneFrequencyScale) {
  const Report r = glanceReport({0x0f, 0xf0}, {{500000, 1000000}, {1000000, 1500000, 2000000}},
                                {1, 2}, {{0xd05, 55}, {0xd0b, 76}});
  const Picture p = pictureOf(r, "x", nullptr);
  // The scale runs from the lowest to the highest frequency of all clusters together, so 1000000
  // kHz lies at (1000000 - 500000) / (2000000 - 500000) = 1/3 in both ladders.
  EXPECT_EQ(500000, p.low_khz);
  EXPECT_EQ(2000000, p.high_khz);
  EXPECT_DOUBLE_EQ(0.0, onScale(p, 500000));
  EXPECT_DOUBLE_EQ(1.0 / 3, onScale(p, 1000000));
  EXPECT_DOUBLE_EQ(1.0, onScale(p, 2000000));
  // In the ASCII art 1000000 kHz is in one column in both boxes: the first's top, the second's
  // bottom.
  const std::string art = asciiArt(p);
  const size_t first = art.find("|  500000 kHz [");
  const size_t second = art.find("| 1000000 kHz [");
  ASSERT_NE(std::string::npos, first) << art;
  ASSERT_NE(std::string::npos, second) << art;
  const size_t top = art.find("] 1000000 kHz", first);
  // Both offsets count from the box's left border. The search back from the closing bracket finds
  // the first ladder's last mark. In the second line, 14 is the offset of the opening bracket, so
  // the search passes the border and finds the first mark of the ladder.
  EXPECT_EQ(art.rfind('|', top) - first, art.find('|', second + 14) - second) << art;
}

#ifdef OAL_HAVE_CAIRO
// Reads four bytes, highest first: 00 00 01 2c gives 300. The cast matters where char is signed,
// since a byte of 0x80 or more would otherwise extend its sign over the higher bits. The caller
// must make sure that at + 4 bytes exist.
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
  // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte type,
  // which puts the width at byte 16 and the height at byte 20. The size check above covers both
  // reads.
  const uint32_t width = bigEndian(bytes, 16);
  EXPECT_GE(width, 300u);
  EXPECT_GE(bigEndian(bytes, 20), 150u);
  ASSERT_TRUE(drawWithCairo(pictureOf(four, "four", nullptr), DrawFormat::kPng, bytes, why));
  // Four boxes must give a wider image than two, so the surface follows the content and has no
  // fixed size.
  EXPECT_GT(bigEndian(bytes, 16), width);

  ASSERT_TRUE(drawWithCairo(pictureOf(two, "two", nullptr), DrawFormat::kSvg, bytes, why));
  EXPECT_NE(std::string::npos, bytes.find("<svg"));
  EXPECT_NE(std::string::npos, bytes.find("cluster 1, rank 2: CPUs 4 5 6 7, Cortex-A76"));
  ASSERT_TRUE(drawWithCairo(pictureOf(two, "two", nullptr), DrawFormat::kPdf, bytes, why));
  // The string still held the SVG before this call, so finding the PDF mark at its start shows
  // that the output is replaced and not appended to.
  EXPECT_EQ("%PDF-", bytes.substr(0, 5));
  EXPECT_NE(std::string::npos, bytes.find("/Title (two: result 0 ok)"));
  // Text is a valid DrawFormat but not one that cairo draws, so the call reports failure.
  EXPECT_FALSE(drawWithCairo(pictureOf(two, "two", nullptr), DrawFormat::kText, bytes, why));
}

TEST(DrawTest, SvgWordsAreEscaped) {
  const Report r = glanceReport({0x1}, {{1}}, {1}, {{0xd05, 55}});
  std::string bytes;
  std::string why;
  ASSERT_TRUE(drawWithCairo(pictureOf(r, "<a&b>", nullptr), DrawFormat::kSvg, bytes, why));
  // The root holds the three characters that XML text must escape. Left as they are, they would
  // break the title element.
  EXPECT_NE(std::string::npos, bytes.find("<title>&lt;a&amp;b&gt;: result 0 ok</title>"));
}

// The words of the SVG's description: the boxes, then the notes and the legend.
std::string svgDesc(const Picture& p) {
  std::string bytes;
  std::string why;
  // EXPECT is used because ASSERT returns without a value and so works only in void functions.
  EXPECT_TRUE(drawWithCairo(p, DrawFormat::kSvg, bytes, why)) << why;
  const size_t open = bytes.find("<desc>");
  const size_t close = bytes.find("</desc>");
  if (open == std::string::npos || close == std::string::npos) return "";
  // The 6 is the length of "<desc>", so the result holds only the text between the tags.
  return bytes.substr(open + 6, close - open - 6);
}

TEST(DrawTest, SvgNamesTheStandInAndTheLegendOnlyForWhatItShows) {
  const Report r =
      glanceReport({0x0f, 0xf0}, {{1000000}, {2400000}}, {1, 2}, {{0xd05, 55}, {0xd44, 79}});
  std::vector<AddedFile> added(1);
  added[0].path = "/sys/devices/system/cpu/cpu4/of_node/compatible";
  added[0].basis = "assumption";
  added[0].assumption = "CPU 4: stand-in 79 for Cortex-X1";
  const std::string desc = svgDesc(pictureOf(r, "x", &added));
  // The line breaks around the legend's words make each match a whole line of the description, not
  // a part of a longer one.
  for (const char* words :
       {"cluster 1, rank 2, stand-in: CPUs 4 5 6 7, stand-in 79 for Cortex-X1\n", "\nlegend:\n",
        "\nstand-in: a cluster whose model is a stand-in that plan assumed\n",
        "\nassumed: a file whose content plan assumed\n"}) {
    EXPECT_NE(std::string::npos, desc.find(words)) << words << "\n" << desc;
  }
  const Report plain = glanceReport({0x0f}, {{1000000}}, {1}, {{0xd05, 55}});
  EXPECT_EQ(std::string::npos, svgDesc(pictureOf(plain, "x", nullptr)).find("legend:"));
}

// The rungs cairo's SVG strokes: "M x y L x+28 y" segments, as each box's x and the heights.
std::map<double, std::vector<double>> svgRungs(const std::string& svg) {
  std::map<double, std::vector<double>> rungs;
  const std::regex segment(R"(M ([0-9.]+) ([0-9.]+) L ([0-9.]+) ([0-9.]+))");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), segment);
       it != std::sregex_iterator(); ++it) {
    const double x0 = std::stod((*it)[1]);
    const double y0 = std::stod((*it)[2]);
    if (std::stod((*it)[3]) - x0 == 28 && std::stod((*it)[4]) == y0) rungs[x0].push_back(y0);
  }
  return rungs;
}

TEST(DrawTest, OneFrequencyIsAtOneHeightInEveryBox) {
  // 1000000 kHz is the first cluster's highest and the second's lowest operating point.
  const Report r = glanceReport({0x0f, 0xf0}, {{500000, 1000000}, {1000000, 1500000, 2000000}},
                                {1, 2}, {{0xd05, 55}, {0xd0b, 76}});
  std::string svg;
  std::string why;
  ASSERT_TRUE(drawWithCairo(pictureOf(r, "x", nullptr), DrawFormat::kSvg, svg, why)) << why;
  const std::map<double, std::vector<double>> rungs = svgRungs(svg);
  ASSERT_EQ(2u, rungs.size()) << svg;
  const std::vector<double>& first = rungs.begin()->second;
  const std::vector<double>& second = rungs.rbegin()->second;
  ASSERT_EQ(2u, first.size());
  ASSERT_EQ(3u, second.size());
  // SVG's y grows downwards, so the first box's highest frequency has its smallest y and the
  // second box's lowest frequency has its largest y.
  EXPECT_DOUBLE_EQ(*std::ranges::min_element(first), *std::ranges::max_element(second));
  // Evenly spaced: 500000 kHz apart is the same distance in both.
  EXPECT_NEAR(first[0] - first[1], second[0] - second[1], 0.01);
}

struct HostileRoot {
  const char* name;
  std::string root;
};

void PrintTo(const HostileRoot& c, std::ostream* os) { *os << c.name; }

// The long root uses a wide letter, so an uncut title would push the surface far past cairo's
// limit.
const HostileRoot kHostileRoots[] = {
    {"ControlByte", "phone\x01\x1b[31m"},
    {"NotUtf8", "caf\xe9\xff"},
    {"FourThousandCharacters", std::string(4000, 'W')},
};

class DrawHostileRoots : public ::testing::TestWithParam<HostileRoot> {};

// cairo refuses text that is not UTF-8 and surfaces wider than 32767 pixels; an SVG's title
// with a control byte is no XML.
TEST_P(DrawHostileRoots, GiveEveryFormatOneSafeTitle) {
  const Report r = glanceReport({0x0f}, {{1000000}}, {1}, {{0xd05, 55}});
  const Picture p = pictureOf(r, GetParam().root, nullptr);
  std::string bytes;
  std::string why;
  ASSERT_TRUE(drawWithCairo(p, DrawFormat::kPng, bytes, why)) << why;
  EXPECT_LT(bigEndian(bytes, 16), 32767u);
  ASSERT_TRUE(drawWithCairo(p, DrawFormat::kPdf, bytes, why)) << why;
  EXPECT_EQ("%PDF-", bytes.substr(0, 5));
  ASSERT_TRUE(drawWithCairo(p, DrawFormat::kSvg, bytes, why)) << why;
  const size_t open = bytes.find("<title>");
  const size_t close = bytes.find("</title>");
  ASSERT_NE(std::string::npos, close);
  // Escaping the title again changes nothing, which shows that pictureOf has already made it
  // printable for all three formats.
  EXPECT_EQ(printable(p.title), p.title);
  for (char c : bytes.substr(open, close - open)) {
    // Without the cast, bytes of a UTF-8 sequence would be negative where char is signed and would
    // fail the comparison.
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawHostileRoots, ::testing::ValuesIn(kHostileRoots),
                         [](const auto& c) { return std::string(c.param.name); });
#endif

}  // namespace
