// SPDX-License-Identifier: Apache-2.0
#include "plan/kit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct DirCase {
  const char* name;
  const char* dir;
  bool taken;
};
void PrintTo(const DirCase& c, std::ostream* os) { *os << c.name; }
const DirCase kDirCases[] = {
    {"Vendor", "/vendor/etc/oal-cpuinfo", true},
    {"OdmDeep", "/odm/etc/a/b-c_d.e+f", true},
    {"SystemExt", "/system_ext/etc/kit", true},
    {"TheEtcFolderItself", "/vendor/etc", false},
    {"TrailingSlashOnly", "/vendor/etc/", false},
    {"AnotherPartition", "/data/local/tmp/kit", false},
    {"APrefixThatIsNotAFolder", "/vendor/etcx/kit", false},
    {"Relative", "vendor/etc/kit", false},
    {"DotDot", "/vendor/etc/../kit", false},
    {"EmptyPart", "/vendor/etc//kit", false},
    {"Quote", "/vendor/etc/a\"b", false},
    {"Space", "/vendor/etc/a b", false},
};
class KitInstallDirs : public ::testing::TestWithParam<DirCase> {};
TEST_P(KitInstallDirs, TakesOnlyPlainFoldersBelowAnEtc) {
  EXPECT_EQ(GetParam().taken, installDirProblem(GetParam().dir).empty()) << GetParam().dir;
}
INSTANTIATE_TEST_SUITE_P(Cases, KitInstallDirs, ::testing::ValuesIn(kDirCases),
                         [](const auto& c) { return std::string(c.param.name); });

Plan planAdding(const std::vector<std::string>& paths) {
  Plan plan;
  PlanStep step;
  for (const std::string& p : paths) step.fix.add.push_back({p, "1\n", "a test"});
  plan.steps.push_back(step);
  return plan;
}

// The oppidx table's row 1 names one file three times: three entries, one file to install.
TEST(KitTest, PointsEveryEntryOfASharedPathAndInstallsItOnce) {
  const Kit kit = makeKit(planAdding({"/proc/cpufreq/cpufreq_oppidx",
                                      "/sys/devices/system/cpu/cpu3/cpufreq/"
                                      "affected_cpus"}),
                          "", "/vendor/etc/oal-cpuinfo", "k");
  ASSERT_EQ(4u, kit.entries.size());
  const std::string c = kitSource(kit);
  for (const char* line :
       {"  path_cpu_freq_oppidx_table[1][0] = joined[0];",
        "  path_cpu_freq_oppidx_table[1][2] = joined[2];", "  path_affected_cpus[3] = joined[3];",
        "  path_cpu_freq_oppidx_table_entries[6] = joined[2];"}) {
    EXPECT_NE(std::string::npos, c.find(line)) << line;
  }
  const std::string bp = kitBlueprint(kit);
  size_t modules = 0;
  for (size_t at = bp.find("prebuilt_etc {"); at != std::string::npos;
       at = bp.find("prebuilt_etc {", at + 1)) {
    ++modules;
  }
  EXPECT_EQ(2u, modules);
  EXPECT_NE(std::string::npos, bp.find("    name: \"k-proc-cpufreq-cpufreq_oppidx\",\n"));
}

// A later step's file for the same entry is the one the final run read.
TEST(KitTest, KeepsTheLastFileAddedForAnEntry) {
  Plan plan = planAdding({"/sys/devices/system/cpu/cputopo/nr_clusters"});
  PlanStep later;
  later.fix.add.push_back({"/sys/devices/system/cpu/cputopo/nr_clusters", "2\n", "later"});
  plan.steps.push_back(later);
  const Kit kit = makeKit(plan, "", "/vendor/etc/k", "k");
  ASSERT_EQ(1u, kit.entries.size());
  EXPECT_EQ("2\n", kit.entries[0].file.content);
}

// The root is outside input: a name that would end the C comment, or a line, cannot.
TEST(KitTest, KeepsAHostileRootInsideTheComments) {
  const Kit kit = makeKit(planAdding({"/sys/devices/system/cpu/cputopo/nr_clusters"}),
                          "t*/ int evil;\n/*", "/vendor/etc/k", "k");
  const std::string c = kitSource(kit);
  EXPECT_EQ(c.find("*/"), c.find("*/\n#include")) << c;
  const std::string bp = kitBlueprint(kit);
  EXPECT_EQ(std::string::npos, bp.find("\n/*")) << bp;
}

}  // namespace

namespace {

Kit kitWithHardware(const std::string& hardware) {
  Kit kit = makeKit(planAdding({"/sys/devices/system/cpu/cputopo/nr_clusters"}), "",
                    "/vendor/etc/k", "k");
  kit.cpuinfo = cpuinfoView("processor\t: 0\nCPU part\t: 0xd03\n\nHardware\t: " + hardware + "\n");
  return kit;
}

// A capture's Hardware line is outside text: in the C it is a string literal with every quote,
// backslash, question mark (no trigraph) and byte outside printable ASCII escaped.
struct HardwareCase {
  const char* name;
  std::string hardware;
  const char* literal;
};
// gtest would print the case's bytes, padding included.
void PrintTo(const HardwareCase& c, std::ostream* os) { *os << c.name; }
const HardwareCase kHardwareCases[] = {
    {"Plain", "Qualcomm Technologies, Inc MSM8998", "\"Qualcomm Technologies, Inc MSM8998\""},
    {"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
    {"Trigraph", "x?\?=y", "\"x\\?\\?=y\""},
    {"CommentEnd", "*/ int evil; /*", "\"*/ int evil; /*\""},
    {"ControlAndHighBytes", "a\rb\x01\xff", "\"a\\015b\\001\\377\""},
};
class KitHardware : public ::testing::TestWithParam<HardwareCase> {};
TEST_P(KitHardware, EscapesTheCapturesHardwareLine) {
  const std::string c = kitSource(kitWithHardware(GetParam().hardware));
  const std::string line = std::string("  strcpy(view->hardware, ") + GetParam().literal + ");\n";
  EXPECT_NE(std::string::npos, c.find(line)) << line << c.substr(c.find("captured(struct"), 400);
}
INSTANTIATE_TEST_SUITE_P(Cases, KitHardware, ::testing::ValuesIn(kHardwareCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace

namespace {

// A default kit name is taken as --kit-name would be, and two phones' names stay apart.
struct NameCase {
  const char* name;
  std::optional<std::string> device;
  std::string kit;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
const NameCase kNameCases[] = {
    {"NoDevice", std::nullopt, "oal-kit"},
    {"EmptyDevice", "", "oal-kit"},
    {"Plain", "sunfish", "oal-kit-sunfish"},
    {"KeepsUnderscoreAndDash", "a_b-C9", "oal-kit-a_b-C9"},
    {"OtherCharactersBecomeUnderscores", "a b/c\"d.e+f", "oal-kit-a_b_c_d_e_f"},
    {"HighAndControlBytes", "x\xff\n", "oal-kit-x__"},
    {"CutAtSixtyFour", std::string(100, 'z'), "oal-kit-" + std::string(56, 'z')},
};
class KitDefaultNames : public ::testing::TestWithParam<NameCase> {};
TEST_P(KitDefaultNames, MakesTheNameFromTheDevice) {
  DeviceIdentity d;
  d.device = GetParam().device;
  const std::string name = defaultKitName(d);
  EXPECT_EQ(GetParam().kit, name);
  EXPECT_EQ("", kitNameProblem(name));
}
INSTANTIATE_TEST_SUITE_P(Cases, KitDefaultNames, ::testing::ValuesIn(kNameCases),
                         [](const auto& c) { return std::string(c.param.name); });

// CPUs 4-7 offline at capture: KIT.md names the entries for them and the topology's, which
// keep the kit's files once they come online, and not an online CPU's.
TEST(KitTest, NamesTheEntriesThatHideAnOfflineCpusFiles) {
  Plan plan = planAdding({"/sys/devices/system/cpu/cputopo/nr_clusters",
                          "/sys/devices/system/cpu/cpu4/cpufreq/affected_cpus",
                          "/sys/devices/system/cpu/cpu0/cpufreq/affected_cpus"});
  plan.device.kernel.possible = "0-7\n";
  plan.device.kernel.online = "0-3\n";
  const Kit kit = makeKit(plan, "", "/vendor/etc/k", "k");
  const std::string md = kitReadme(kit, plan);
  const size_t at = md.find("## CPUs offline at capture");
  ASSERT_NE(std::string::npos, at) << md;
  const std::string section = md.substr(at, md.find("\n## ", at + 1) - at);
  EXPECT_NE(std::string::npos, section.find("CPUs 4-7 were offline")) << section;
  EXPECT_NE(std::string::npos, section.find("- `path_affected_cpus[4]`")) << section;
  EXPECT_NE(std::string::npos, section.find("- `path_nr_clusters`")) << section;
  EXPECT_EQ(std::string::npos, section.find("path_affected_cpus[0]")) << section;
  plan.device.kernel.online = "0-7\n";
  const std::string online = kitReadme(kit, plan);
  EXPECT_EQ(std::string::npos, online.find("- `path_affected_cpus[4]`")) << online;
}

}  // namespace
