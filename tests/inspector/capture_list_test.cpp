// SPDX-License-Identifier: Apache-2.0
#include "capture/capture_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/kernel_tree.h"

namespace {

class CaptureListTest : public KernelTreeTest {
 protected:
  CaptureList list_{"root phone-dump",
                    "2026-12-30T10:00:00Z",
                    {{"null entry", "path_cpu_freq_oppidx_table[0][3]"},
                     {"copied", "/proc/cpuinfo"},
                     {"too large", "/sys/devices/system/cpu/cputopo/cpus_per_cluster"},
                     {"permission denied", "/sys/devices/system/cpu/cpu0/cpu_capacity"}},
                    "",
                    "",
                    {},
                    {},
                    {}};
};

// Scripts and the shell tests read the file as lines of status TAB path.
TEST_F(CaptureListTest, WritesATitleTheSourceTheTimeAndALineAPath) {
  EXPECT_EQ(
      "# oal-cpuinfo capture\n"
      "source: root phone-dump\n"
      "time: 2026-12-30T10:00:00Z\n"
      "null entry\tpath_cpu_freq_oppidx_table[0][3]\n"
      "copied\t/proc/cpuinfo\n"
      "too large\t/sys/devices/system/cpu/cputopo/cpus_per_cluster\n"
      "permission denied\t/sys/devices/system/cpu/cpu0/cpu_capacity\n",
      formatCaptureList(list_));
}

// A hotplug during the capture is a header line; none is written when nothing changed.
TEST_F(CaptureListTest, WritesAHotplugAsAHeaderLine) {
  list_.hotplug = "CPUs changed during the capture: online was 0-7 at the start and 0-3 at the end";
  const std::string text = formatCaptureList(list_);
  EXPECT_NE(std::string::npos,
            text.find("time: 2026-12-30T10:00:00Z\nhotplug: " + list_.hotplug + "\nnull entry\t"));
  const std::optional<CaptureList> read = parseCaptureList(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(list_.hotplug, read->hotplug);
  EXPECT_EQ(4u, read->lines.size());
}

// How the bytes came and which SELinux files were cut are header lines too; a capture made
// before them reads back with neither.
TEST_F(CaptureListTest, WritesTheEncodingAndTheCutsAsHeaderLines) {
  list_.encoding = "base64";
  list_.cut = {"SELINUX/processes", "SELINUX/avc"};
  const std::string text = formatCaptureList(list_);
  EXPECT_NE(std::string::npos,
            text.find("time: 2026-12-30T10:00:00Z\nencoding: base64\ncut: SELINUX/processes\n"
                      "cut: SELINUX/avc\nnull entry\t"));
  const std::optional<CaptureList> read = parseCaptureList(text);
  ASSERT_TRUE(read);
  EXPECT_EQ("base64", read->encoding);
  EXPECT_EQ(list_.cut, read->cut);
  EXPECT_EQ(4u, read->lines.size());
  const std::optional<CaptureList> old = parseCaptureList(
      "# oal-cpuinfo capture\nsource: adb\ntime: 2026-12-30T10:00:00Z\ncopied\t/proc/cpuinfo\n");
  ASSERT_TRUE(old);
  EXPECT_EQ("", old->encoding);
  EXPECT_TRUE(old->cut.empty());
}

// A phone's value is outside text: on its line it is printable ASCII whatever it holds, so a
// newline or a tab in it cannot make a line of its own, and it reads back byte for byte.
struct DeviceValueCase {
  const char* name;
  std::string value;
  const char* line;  // as CAPTURE holds it
};
// gtest would print the case's bytes, padding included.
void PrintTo(const DeviceValueCase& c, std::ostream* os) { *os << c.name; }
const DeviceValueCase kDeviceValueCases[] = {
    {"Plain", "Pixel 8", "device model: Pixel 8"},
    {"NewlineForgingAPathLine", "x\ncopied\t/etc/passwd",
     "device model: x\\x0acopied\\x09/etc/passwd"},
    {"ForgedHeaderLine", "x\nsource: adb", "device model: x\\x0asource: adb"},
    {"Backslashes", "a\\x0a\\", "device model: a\\\\x0a\\\\"},
    {"NotUtf8AndControls", std::string("\xff\x1b[2J\x7f\0", 7),
     "device model: \\xff\\x1b[2J\\x7f\\x00"},
    {"CommentAndBackticks", "*/ `id` /* };", "device model: */ `id` /* };"},
    {"Utf8", "\xe5\xb0\x8f\xe7\xb1\xb3", "device model: \\xe5\\xb0\\x8f\\xe7\\xb1\\xb3"},
};
class CaptureListDeviceValues : public CaptureListTest,
                                public ::testing::WithParamInterface<DeviceValueCase> {};
TEST_P(CaptureListDeviceValues, KeepsAValueOnItsLineAndReadsItBack) {
  list_.device = {{"model", GetParam().value}, {"kernel", "6.1.25-android14-11"}};
  const std::string text = formatCaptureList(list_);
  EXPECT_NE(std::string::npos, text.find("\n" + std::string(GetParam().line) +
                                         "\ndevice kernel: 6.1.25-android14-11\n"))
      << text;
  const std::optional<CaptureList> read = parseCaptureList(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(list_.device, read->device);
  EXPECT_EQ(list_.source, read->source);
  EXPECT_EQ(list_.lines.size(), read->lines.size());
}
INSTANTIATE_TEST_SUITE_P(Cases, CaptureListDeviceValues, ::testing::ValuesIn(kDeviceValueCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A CPU's of_node link is outside text: only a node name directly below /cpus is kept, so
// nothing in it can end a line, a string or a comment of what is made from it.
struct NodeLinkCase {
  const char* name;
  std::string target;  // readlink's text
  std::optional<std::string> node;
  bool kept_alone;  // whether the text after the last "cpus/" is a name CAPTURE keeps
};
void PrintTo(const NodeLinkCase& c, std::ostream* os) { *os << c.name; }
const NodeLinkCase kNodeLinkCases[] = {
    {"Relative", "../../../../firmware/devicetree/base/cpus/cpu@100", "cpu@100", true},
    {"Absolute", "/sys/firmware/devicetree/base/cpus/cpu@0", "cpu@0", true},
    {"NoUnitAddress", "../../../../firmware/devicetree/base/cpus/cpu-big_0", "cpu-big_0", true},
    {"CommaUnit", "../../../../firmware/devicetree/base/cpus/core,x3@0,700", "core,x3@0,700", true},
    {"Newline", "../../../../firmware/devicetree/base/cpus/cpu@100\ncopied\t/x", std::nullopt,
     false},
    {"BraceSemicolon", "../../../../firmware/devicetree/base/cpus/cpu@1};", std::nullopt, false},
    {"CommentOpener", "../../../../firmware/devicetree/base/cpus/cpu/*x*/", std::nullopt, false},
    {"NotUtf8", "../../../../firmware/devicetree/base/cpus/cpu\xff@100", std::nullopt, false},
    {"Backtick", "../../../../firmware/devicetree/base/cpus/cpu`id`@100", std::nullopt, false},
    {"Quote", "../../../../firmware/devicetree/base/cpus/cpu\"@100", std::nullopt, false},
    {"UpperCaseUnit", "../../../../firmware/devicetree/base/cpus/cpu@1A", std::nullopt, false},
    {"TwoAts", "../../../../firmware/devicetree/base/cpus/cpu@1@2", std::nullopt, false},
    {"EmptyUnit", "../../../../firmware/devicetree/base/cpus/cpu@", std::nullopt, false},
    {"DeeperThanCpus", "../../../../firmware/devicetree/base/cpus/cluster0/cpu@0", std::nullopt,
     false},
    {"NotBelowCpus", "../../../../firmware/devicetree/base/soc/cpu@0", std::nullopt, false},
    {"NoName", "../../../../firmware/devicetree/base/cpus/", std::nullopt, false},
    {"PartOfAName", "../../../../firmware/xdevicetree/base/cpus/cpu@0", std::nullopt, true},
    {"UpAfterCpus", "../../../../firmware/devicetree/base/cpus/..", std::nullopt, false},
};
class CaptureListNodeLinks : public CaptureListTest,
                             public ::testing::WithParamInterface<NodeLinkCase> {};
TEST_P(CaptureListNodeLinks, KeepsOnlyANodeNameBelowCpus) {
  const std::optional<std::string> node = cpuNodeOfLink(GetParam().target);
  EXPECT_EQ(GetParam().node, node);
  // Written and read back, a kept name is one line of its own; any other is not written.
  const size_t cpus = GetParam().target.rfind("cpus/");
  const std::string name = GetParam().target.substr(cpus == std::string::npos ? 0 : cpus + 5);
  list_.nodes = {{4, name}};
  const std::string text = formatCaptureList(list_);
  const std::optional<CaptureList> read = parseCaptureList(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(list_.lines.size(), read->lines.size()) << text;
  if (GetParam().kept_alone) {
    EXPECT_NE(std::string::npos, text.find("\nnode cpu4: " + name + "\n")) << text;
    EXPECT_EQ((std::vector<std::pair<int32_t, std::string>>{{4, name}}), read->nodes);
  } else {
    EXPECT_EQ(std::string::npos, text.find("node cpu")) << text;
    EXPECT_TRUE(read->nodes.empty());
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, CaptureListNodeLinks, ::testing::ValuesIn(kNodeLinkCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A CAPTURE is outside input too: a node line written by hand is taken only as the capture
// writes one.
TEST_F(CaptureListTest, ReadsOnlyNodeLinesItWouldWrite) {
  const std::optional<CaptureList> read = parseCaptureList(
      "# oal-cpuinfo capture\nnode cpu0: cpu@0\nnode cpu12: cpu@c00\nnode cpu: cpu@1\n"
      "node cpux: cpu@2\nnode cpu123456: cpu@3\nnode cpu5: cpu@5 };\nnode cpu6: \n"
      "node cpu7: cpu\\x0a@7\n");
  ASSERT_TRUE(read);
  EXPECT_EQ((std::vector<std::pair<int32_t, std::string>>{{0, "cpu@0"}, {12, "cpu@c00"}}),
            read->nodes);
}

// An empty value is no value: nothing is written, and nothing read back.
TEST_F(CaptureListTest, ListsNoEmptyDeviceValue) {
  list_.device = {{"model", ""}};
  EXPECT_EQ(std::string::npos, formatCaptureList(list_).find("device "));
  const std::optional<CaptureList> read =
      parseCaptureList("# oal-cpuinfo capture\ndevice model: \ndevice soc_model: SM8550\n");
  ASSERT_TRUE(read);
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"soc_model", "SM8550"}}),
            read->device);
}

TEST_F(CaptureListTest, ReadsBackWhatItWrote) {
  tree_.write("CAPTURE", formatCaptureList(list_));
  const std::optional<CaptureList> read = readCaptureList(tree_.root());
  ASSERT_TRUE(read);
  EXPECT_EQ(list_.source, read->source);
  EXPECT_EQ(list_.time, read->time);
  EXPECT_EQ("", read->hotplug);
  ASSERT_EQ(list_.lines.size(), read->lines.size());
  for (size_t k = 0; k < list_.lines.size(); ++k) {
    EXPECT_EQ(list_.lines[k].status, read->lines[k].status);
    EXPECT_EQ(list_.lines[k].path, read->lines[k].path);
  }
  const std::string* status = read->statusOf("/sys/devices/system/cpu/cputopo/cpus_per_cluster");
  ASSERT_NE(nullptr, status);
  EXPECT_EQ("too large", *status);
  EXPECT_EQ(nullptr, read->statusOf("/sys/devices/system/cpu/online"));
}

TEST_F(CaptureListTest, TakesOnlyATextWithItsTitle) {
  EXPECT_FALSE(parseCaptureList("copied\t/proc/cpuinfo\n"));
  EXPECT_FALSE(parseCaptureList(""));
  EXPECT_TRUE(parseCaptureList("# oal-cpuinfo capture\n"));
}

// A tree is outside input: a CAPTURE that is no file of the tree is no list.
TEST_F(CaptureListTest, FindsNoListWhereNoneCanBeRead) {
  EXPECT_FALSE(readCaptureList(""));
  EXPECT_FALSE(readCaptureList(tree_.root()));
  ASSERT_EQ(0, mkfifo((tree_.root() + "/CAPTURE").c_str(), 0644));
  EXPECT_FALSE(readCaptureList(tree_.root()));
  ASSERT_EQ(0, unlink((tree_.root() + "/CAPTURE").c_str()));
  tree_.write("elsewhere/CAPTURE", formatCaptureList(list_));
  TempTree other;
  ASSERT_EQ(0, symlink((tree_.root() + "/elsewhere/CAPTURE").c_str(),
                       (other.root() + "/CAPTURE").c_str()));
  EXPECT_FALSE(readCaptureList(other.root()));
  EXPECT_TRUE(readCaptureList(tree_.root() + "/elsewhere"));
}

}  // namespace
