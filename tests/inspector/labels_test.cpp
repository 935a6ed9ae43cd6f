// SPDX-License-Identifier: Apache-2.0
#include "selinux/labels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/kernel_tree.h"

namespace {

constexpr char kCpuinfo[] = "u:object_r:proc_cpuinfo:s0\t/proc/cpuinfo\n";
constexpr char kPpm[] = "u:object_r:vendor_proc_ppm:s0\t/proc/ppm/dump\n";
constexpr char kOnline[] = "u:object_r:sysfs:s0\t/sys/devices/system/cpu/online\n";

class LabelsTest : public KernelTreeTest {
 protected:
  // The overlay's SELINUX/labels, or nothing when there is none.
  std::optional<std::string> labelsFile() const {
    std::ifstream in(tree_.root() + "/SELINUX/labels", std::ios::binary);
    if (!in) return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// Capture writes the labels in the library's order, which is not the paths' own.
TEST_F(LabelsTest, WritesBackTheBytesItRead) {
  const std::string captured = std::string(kOnline) + kCpuinfo + kPpm;
  tree_.write("SELINUX/labels", captured);
  const std::optional<LabelList> labels = readLabels(tree_.root());
  ASSERT_TRUE(labels);
  ASSERT_TRUE(writeLabels(tree_.root(), *labels));
  EXPECT_EQ(captured, labelsFile().value_or("(none)"));
}

TEST_F(LabelsTest, NoneWithoutTheFile) {
  EXPECT_FALSE(readLabels(tree_.root()));
  tree_.write("SELINUX/labels", "");
  const std::optional<LabelList> empty = readLabels(tree_.root());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

struct ParseCase {
  const char* name;
  std::string text;
  LabelList want;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

const ParseCase kParseCases[] = {
    {"InTheFilesOrder",
     std::string(kPpm) + kCpuinfo,
     {{"/proc/ppm/dump", "u:object_r:vendor_proc_ppm:s0"},
      {"/proc/cpuinfo", "u:object_r:proc_cpuinfo:s0"}}},
    {"CrLfAndNoLastEnd",
     "u:object_r:proc:s0\t/proc/a\r\nu:object_r:proc:s0\t/proc/b",
     {{"/proc/a", "u:object_r:proc:s0"}, {"/proc/b", "u:object_r:proc:s0"}}},
    {"LinesWithoutLabelOrPath",
     std::string("no tab\n\t/proc/a\nu:object_r:proc:s0\t\n\n") + kCpuinfo,
     {{"/proc/cpuinfo", "u:object_r:proc_cpuinfo:s0"}}},
    {"APathsLastLineHolds",
     std::string(kCpuinfo) + kPpm + "u:object_r:proc:s0\t/proc/cpuinfo\n",
     {{"/proc/ppm/dump", "u:object_r:vendor_proc_ppm:s0"},
      {"/proc/cpuinfo", "u:object_r:proc:s0"}}},
    // A tab inside the path belongs to the path.
    {"OnlyTheFirstTabSplits",
     "u:object_r:proc:s0\t/proc/a\tb\n",
     {{"/proc/a\tb", "u:object_r:proc:s0"}}},
};

class LabelsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LabelsParse, ReadsEachLine) { EXPECT_EQ(GetParam().want, parseLabels(GetParam().text)); }

INSTANTIATE_TEST_SUITE_P(LabelsCases, LabelsParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& c) { return std::string(c.param.name); });

struct SetCase {
  const char* name;
  std::optional<std::string> before;  // the overlay's SELINUX/labels; nothing for none
  const char* path;
  const char* label;
  std::string after;
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

const SetCase kSetCases[] = {
    {"AddsAtTheEnd", std::string(kCpuinfo), "/proc/ppm/dump", "u:object_r:vendor_proc_ppm:s0",
     std::string(kCpuinfo) + kPpm},
    {"ReplacesTheOldLine", std::string(kCpuinfo) + kOnline, "/proc/cpuinfo",
     "u:object_r:vendor_configs_file:s0",
     std::string(kOnline) + "u:object_r:vendor_configs_file:s0\t/proc/cpuinfo\n"},
    {"EmptyRemoves", std::string(kOnline) + kCpuinfo + kPpm, "/proc/cpuinfo", "",
     std::string(kOnline) + kPpm},
    // A path that begins or ends as another does is another file.
    {"KeepsPathsThatShareAPart",
     "u:object_r:proc:s0\t/proc/cpuinfo2\nu:object_r:proc:s0\t/x/proc/cpuinfo\n", "/proc/cpuinfo",
     "u:object_r:proc_cpuinfo:s0",
     "u:object_r:proc:s0\t/proc/cpuinfo2\nu:object_r:proc:s0\t/x/proc/cpuinfo\n" +
         std::string(kCpuinfo)},
    {"MakesTheFile", std::nullopt, "/proc/cpuinfo", "u:object_r:proc_cpuinfo:s0", kCpuinfo},
    {"EndsTheLastLine", "u:object_r:sysfs:s0\t/sys/devices/system/cpu/online", "/proc/cpuinfo",
     "u:object_r:proc_cpuinfo:s0", std::string(kOnline) + kCpuinfo},
};

class LabelsSet : public LabelsTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(LabelsSet, RewritesTheOverlaysFile) {
  const SetCase& c = GetParam();
  if (c.before) tree_.write("SELINUX/labels", *c.before);
  ASSERT_TRUE(setOverlayLabel(tree_.root(), c.path, c.label));
  EXPECT_EQ(c.after, labelsFile().value_or("(none)"));
}

INSTANTIATE_TEST_SUITE_P(LabelsCases, LabelsSet, ::testing::ValuesIn(kSetCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(LabelsTest, FailsWhereTheFileCannotBeWritten) {
  // A file where the folder should be.
  tree_.write("SELINUX", "");
  EXPECT_FALSE(setOverlayLabel(tree_.root(), "/proc/cpuinfo", "u:object_r:proc_cpuinfo:s0"));
  EXPECT_FALSE(writeLabels(tree_.root(), {{"/proc/cpuinfo", "u:object_r:proc_cpuinfo:s0"}}));
}

}  // namespace
