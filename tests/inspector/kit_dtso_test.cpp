// SPDX-License-Identifier: Apache-2.0
#include "plan/kit_dtso.h"

#include <gtest/gtest.h>

#include "plan/kit.h"

namespace {

struct DtsoCase {
  const char* name;
  int64_t implementer, part;  // CPU 4's own /proc/cpuinfo block; -1 for none
  const char* kit_string;
  const char* basis;
  bool replaces;
  std::optional<std::string> node;
  std::vector<std::string> seen;
  const char* fragment;  // the whole fragment, or nullptr for none
  const char* readme;    // in CPU 4's KIT.md line
};
void PrintTo(const DtsoCase& c, std::ostream* os) { *os << c.name; }
const DtsoCase kDtsoCases[] = {
    {"CortexA57",
     0x41,
     0xd07,
     "arm,cortex-a57",
     "kernel",
     false,
     "cpu@400",
     {"arm,armv8"},
     "&{/cpus/cpu@400} {\n\tcompatible = \"arm,cortex-a57\", \"arm,armv8\";\n};\n",
     "`&{/cpus/cpu@400}` gets `arm,cortex-a57` first, then the 1 string(s)"},
    {"CortexA78NoSeenStrings",
     0x41,
     0xd41,
     "arm,cortex-a78",
     "kernel",
     false,
     "cpu@0,400",
     {},
     "&{/cpus/cpu@0,400} {\n\tcompatible = \"arm,cortex-a78\";\n};\n",
     "`&{/cpus/cpu@0,400}` gets `arm,cortex-a78` first.\n"},
    {"SeenKitStringOnce",
     0x41,
     0xd07,
     "arm,cortex-a57",
     "kernel",
     false,
     "cpu@400",
     {"arm,cortex-a57", "arm,armv8"},
     "\tcompatible = \"arm,cortex-a57\", \"arm,armv8\";\n",
     "gets `arm,cortex-a57` first"},
    {"HostileSeenStrings",
     0x41,
     0xd07,
     "arm,cortex-a57",
     "kernel",
     false,
     "cpu@400",
     {"x\"; evil = \"", "a};", "/*", "b`id`", "\xff", "", "arm,armv8"},
     "\tcompatible = \"arm,cortex-a57\", \"arm,armv8\";\n",
     "gets `arm,cortex-a57` first"},
    {"StandIn",
     0x41,
     0xd4e,
     "arm,cortex-a716",
     "assumption",
     false,
     "cpu@400",
     {},
     nullptr,
     "no fragment: the kit's `arm,cortex-a716` is not Arm's published name"},
    {"StandsInForTheDevicesOwn",
     0x41,
     0xd07,
     "arm,cortex-a57",
     "kernel",
     true,
     "cpu@400",
     {},
     nullptr,
     "is not Arm's published name"},
    {"SemiCustomBase",
     0x51,
     0x800,
     "arm,cortex-a73",
     "kernel",
     false,
     "cpu@400",
     {},
     nullptr,
     "is not Arm's published name"},
    {"AnotherPartsNumber",
     0x41,
     0xd07,
     "arm,cortex-a53",
     "kernel",
     false,
     "cpu@400",
     {},
     nullptr,
     "is not Arm's published name"},
    {"UnlistedPart",
     0x41,
     0xfff,
     "arm,cortex-a57",
     "kernel",
     false,
     "cpu@400",
     {},
     nullptr,
     "is not Arm's published name"},
    {"NoOwnBlock",
     -1,
     -1,
     "arm,cortex-a57",
     "kernel",
     false,
     "cpu@400",
     {},
     nullptr,
     "is not Arm's published name"},
    {"UnknownNode",
     0x41,
     0xd07,
     "arm,cortex-a57",
     "kernel",
     false,
     std::nullopt,
     {},
     nullptr,
     "no fragment: its node is unknown"},
    {"NewlineInNode",
     0x41,
     0xd07,
     "arm,cortex-a57",
     "kernel",
     false,
     "cpu@400\n};",
     {},
     nullptr,
     "no fragment: its node is unknown"},
    {"CommentInNode",
     0x41,
     0xd07,
     "arm,cortex-a57",
     "kernel",
     false,
     "cpu/*@400",
     {},
     nullptr,
     "no fragment: its node is unknown"},
    {"BacktickInNode",
     0x41,
     0xd07,
     "arm,cortex-a57",
     "kernel",
     false,
     "cpu`id`@400",
     {},
     nullptr,
     "no fragment: its node is unknown"},
    {"NotUtf8InNode",
     0x41,
     0xd07,
     "arm,cortex-a57",
     "kernel",
     false,
     "cpu\xff@400",
     {},
     nullptr,
     "no fragment: its node is unknown"},
};
class KitDtsoCases : public ::testing::TestWithParam<DtsoCase> {};
TEST_P(KitDtsoCases, WritesAFragmentOnlyForAnOwnNameOnAKnownNode) {
  const DtsoCase& c = GetParam();
  Kit kit;
  kit.root = "phone";
  KitEntry e;
  e.table = "path_cpu_compatible";
  e.index = 4;
  e.single = false;
  e.file.path = "/sys/devices/system/cpu/cpu4/of_node/compatible";
  e.file.content = std::string(c.kit_string) + std::string(1, '\0');
  e.file.basis = c.basis;
  e.file.replaces = c.replaces;
  kit.entries.push_back(e);
  if (c.implementer >= 0) kit.cpuinfo.own[4] = {c.implementer, 0, c.part, 0};
  kit.nodes.push_back({4, c.node, c.seen, 0});
  const std::string dtso = kitDtso(kit);
  const std::string md = kitDtsoReadme(kit);
  if (c.fragment != nullptr) {
    EXPECT_EQ(0u, dtso.find("/dts-v1/;\n/plugin/;\n")) << dtso;
    EXPECT_NE(std::string::npos, dtso.find(c.fragment)) << dtso;
    EXPECT_NE(std::string::npos, md.find("`oal-kit.dtso` is that as an overlay")) << md;
  } else {
    EXPECT_EQ("", dtso);
    EXPECT_NE(std::string::npos, md.find("the kit holds no `oal-kit.dtso`")) << md;
  }
  EXPECT_NE(std::string::npos, md.find("- CPU 4: ")) << md;
  EXPECT_NE(std::string::npos, md.find(c.readme)) << md;
  // Nothing of the phone's that is not plain reaches either text.
  for (const std::string& text : {dtso, md}) {
    for (const char* bad : {"evil", "a};", "/*", "`id`", "\xff"}) {
      EXPECT_EQ(std::string::npos, text.find(bad)) << bad << " in\n" << text;
    }
  }
  EXPECT_NE(std::string::npos, md.find("dtc -@ -I dts -O dtb -o oal-kit.dtbo oal-kit.dtso")) << md;
  EXPECT_NE(std::string::npos, md.find("links `of_node` for CPU devices")) << md;
  EXPECT_NE(std::string::npos, md.find("applies DTBOs")) << md;
}
INSTANTIATE_TEST_SUITE_P(Cases, KitDtsoCases, ::testing::ValuesIn(kDtsoCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A kit that names no device-tree string says nothing of the road.
TEST(KitDtsoTest, SaysNothingWithoutACompatibleEntry) {
  Kit kit;
  EXPECT_EQ("", kitDtso(kit));
  EXPECT_EQ("", kitDtsoReadme(kit));
}

}  // namespace
