// SPDX-License-Identifier: Apache-2.0
#include "facts/identity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

constexpr char kArmv8Block[] =
    "processor\t: 0\nBogoMIPS\t: 38.40\nCPU implementer\t: 0x41\nCPU architecture: 8\n"
    "CPU part\t: 0xd05\n\n";
constexpr char kArmv7Block[] =
    "processor\t: 4\nmodel name\t: ARMv7 Processor rev 5 (v7l)\nCPU implementer\t: 0x41\n"
    "CPU architecture: 7\nCPU part\t: 0xc07\n\n";
// An old arm64 kernel's one shared block, its last line without a newline.
constexpr char kSharedAarch64[] =
    "Processor\t: AArch64 Processor rev 4 (aarch64)\nprocessor\t: 0\nprocessor\t: 1\n"
    "CPU implementer\t: 0x41\nCPU architecture: AArch64";

struct Arm64Case {
  const char* name;
  std::optional<std::string> abilist, cpuinfo;
  std::optional<bool> ok;
  Arm64Fact::From from;
  const char* seen;
};
// gtest would print the case's bytes, padding included.
void PrintTo(const Arm64Case& c, std::ostream* os) { *os << c.name; }
const Arm64Case kArm64Cases[] = {
    {"AbilistWithArm64", "arm64-v8a,armeabi-v7a,armeabi", kArmv7Block, true,
     Arm64Fact::From::kAbilist, "arm64-v8a,armeabi-v7a,armeabi"},
    // A 64-bit kernel under a 32-bit system: the ABI list decides.
    {"AbilistWithoutArm64", "armeabi-v7a,armeabi\n", kArmv8Block, false, Arm64Fact::From::kAbilist,
     "armeabi-v7a,armeabi"},
    {"AbilistItemsTrimmed", " armeabi-v7a , arm64-v8a ", std::nullopt, true,
     Arm64Fact::From::kAbilist, "armeabi-v7a , arm64-v8a"},
    {"AbilistNamesOnlyALookalike", "arm64-v8a-hwasan,x86_64", std::nullopt, false,
     Arm64Fact::From::kAbilist, "arm64-v8a-hwasan,x86_64"},
    {"EmptyAbilistLeavesItToCpuinfo", " \n", kArmv7Block, false, Arm64Fact::From::kCpuinfo, "7"},
    {"CpuinfoArmv8", std::nullopt, kArmv8Block, true, Arm64Fact::From::kCpuinfo, "8"},
    {"CpuinfoAarch64", std::nullopt, kSharedAarch64, true, Arm64Fact::From::kCpuinfo, "AArch64"},
    {"CpuinfoArmv7Only", std::nullopt, std::string(kArmv7Block) + kArmv7Block, false,
     Arm64Fact::From::kCpuinfo, "7"},
    // A big CPU's block says 8: arm64 code runs.
    {"CpuinfoMixed", std::nullopt, std::string(kArmv7Block) + kArmv8Block, true,
     Arm64Fact::From::kCpuinfo, "7, 8"},
    {"CpuinfoLaterArchitecture", std::nullopt, "CPU architecture: 9\n", true,
     Arm64Fact::From::kCpuinfo, "9"},
    {"CpuinfoWithoutArchitecture", std::nullopt, "processor\t: 0\nCPU part\t: 0xd05\n",
     std::nullopt, Arm64Fact::From::kNone, ""},
    {"CpuinfoArchitectureNotANumberTellsNothing", std::nullopt, "CPU architecture: 8x\n",
     std::nullopt, Arm64Fact::From::kNone, ""},
    {"CpuinfoWordBesideAnArchitecture", std::nullopt,
     std::string("CPU architecture: ARMv7\n") + kArmv7Block, false, Arm64Fact::From::kCpuinfo, "7"},
    {"Nothing", std::nullopt, std::nullopt, std::nullopt, Arm64Fact::From::kNone, ""},
};
class IdentityArm64 : public ::testing::TestWithParam<Arm64Case> {};
TEST_P(IdentityArm64, TellsArm64FromTheAbiListElseFromCpuinfo) {
  const Arm64Fact fact = arm64Of(GetParam().abilist, GetParam().cpuinfo);
  EXPECT_EQ(GetParam().ok, fact.ok);
  EXPECT_EQ(GetParam().from, fact.from);
  EXPECT_EQ(GetParam().seen, fact.seen);
}
INSTANTIATE_TEST_SUITE_P(Cases, IdentityArm64, ::testing::ValuesIn(kArm64Cases),
                         [](const auto& c) { return std::string(c.param.name); });

// Only the keys the table names are taken, each into its own field; no capture, no identity.
TEST(IdentityTest, TakesEachKnownKeyOfTheCaptureIntoItsField) {
  EXPECT_FALSE(identityOf(std::nullopt).model);
  CaptureList list;
  list.device = {{"model", "Pixel 8"},     {"kernel", "6.1.57"}, {"soc_model", "Tensor G3"},
                 {"abilist", "arm64-v8a"}, {"serial", "ABC123"}, {"device", ""}};
  const DeviceIdentity d = identityOf(list);
  EXPECT_EQ("Pixel 8", d.model);
  EXPECT_EQ("6.1.57", d.kernel);
  EXPECT_EQ("Tensor G3", d.soc_model);
  EXPECT_EQ("arm64-v8a", d.abilist);
  EXPECT_FALSE(d.device);
  EXPECT_FALSE(d.fingerprint);
  EXPECT_FALSE(d.soc_manufacturer);
}

}  // namespace
