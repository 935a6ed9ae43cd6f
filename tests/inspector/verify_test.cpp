// SPDX-License-Identifier: Apache-2.0
#include "verify.h"

#include <gtest/gtest.h>

#include "words.h"

namespace {

using Json = nlohmann::ordered_json;

struct DiffCase {
  const char* name;
  const char* phone;
  const char* kit;
  const char* difference;
};
const DiffCase kDiffCases[] = {
    // Parsed numbers are unsigned, the phone's result signed: equal all the same.
    {"EqualAcrossNumberTypes", R"({"result": 0, "record": {"n": 3}})",
     R"({"result": 0, "record": {"n": 3}})", ""},
    {"Result", R"({"result": 0, "record": {}})", R"({"result": -4, "record": {}})",
     "result: the phone has 0, kit.json -4"},
    {"DeepValue", R"({"record": {"clusters": [{"opp": [1, 2]}]}})",
     R"({"record": {"clusters": [{"opp": [1, 5]}]}})",
     "record.clusters[0].opp[1]: the phone has 2, kit.json 5"},
    {"ListLength", R"({"record": {"opp": [1]}})", R"({"record": {"opp": [1, 2]}})",
     "record.opp: the phone has 1 entries, kit.json 2"},
    {"KeyOnlyInTheKit", R"({"record": {}})", R"({"record": {"x": 1}})",
     "record.x: the phone has none"},
    {"NullAgainstARecord", R"({"record": null})", R"({"record": {"x": 1}})",
     "record: the phone has null, kit.json {\"x\":1}"},
};
class VerifyDifferences : public ::testing::TestWithParam<DiffCase> {};
TEST_P(VerifyDifferences, NamesTheFirstDifference) {
  EXPECT_EQ(GetParam().difference,
            firstDifference(Json::parse(GetParam().phone), Json::parse(GetParam().kit)));
}
INSTANTIATE_TEST_SUITE_P(Cases, VerifyDifferences, ::testing::ValuesIn(kDiffCases),
                         [](const auto& c) { return std::string(c.param.name); });

// Each file as base64 lines of 76 characters, ended by ".".
TEST(VerifyTest, SendsEachFileInBase64LinesEndedByADot) {
  VerifyKit kit;
  kit.files = {{"/a", "fo"}, {"/b", ""}};
  EXPECT_EQ("Zm9v\n.\nZm8=\n.\n.\n", verifyPayload("foo", &kit));
  const std::string line = verifyPayload(std::string(58, 'x'), nullptr);
  EXPECT_EQ(76u, line.find('\n'));
  EXPECT_EQ("eA==\n.\n", line.substr(77));
}

// The probe's session always says what it ran on and as, and where it ran from.
TEST(VerifyTest, AsksTheAbiAndTheDomainInTheProbesSessionAlways) {
  for (const std::vector<std::string>& abis :
       {std::vector<std::string>{}, std::vector<std::string>{"arm64-v8a"}}) {
    const std::string body = verifyScriptBody({}, abis);
    EXPECT_NE(std::string::npos, body.find("oal_run a getprop ro.product.cpu.abi\n"));
    EXPECT_NE(std::string::npos, body.find("oal_run l getprop ro.product.cpu.abilist\n"));
    EXPECT_NE(std::string::npos, body.find("oal_run z id -Z\n"));
    EXPECT_NE(std::string::npos, body.find("oal_run w echo \"$oal_w\"\n"));
  }
  const std::string body = verifyScriptBody({"/proc/cpuinfo"}, {"arm64-v8a"});
  EXPECT_NE(std::string::npos, body.find("oal_recv \"$oal_w/kit/proc/cpuinfo\""));
  EXPECT_NE(std::string::npos, body.find("--overlay \"$oal_w/kit\""));
}

// The phone takes the probe only for an ABI the program runs on: without one, nothing opens
// the gate.
TEST(VerifyTest, TakesTheProbeOnlyWhereItsAbiFits) {
  EXPECT_EQ(std::string::npos, verifyScriptBody({}, {}).find("oal_g=1"));
  const std::string body = verifyScriptBody({}, {"armeabi-v7a", "armeabi"});
  EXPECT_NE(std::string::npos, body.find("*,armeabi-v7a,*) oal_g=1"));
  EXPECT_NE(std::string::npos, body.find("*,armeabi,*) oal_g=1"));
  EXPECT_LT(body.find("oal_g=1"), body.find("oal_recv \"$oal_w/oal-probe\""));
}

// The first 20 bytes of an ELF header: e_ident, e_type, e_machine in the file's byte order.
std::string elfHeader(int elfClass, int data, unsigned machine) {
  std::string h = "\177ELF";
  h += char(elfClass);
  h += char(data);
  h += std::string(10, '\1');
  h += "\2";
  h += '\0';
  h += data == 2 ? char(machine >> 8) : char(machine & 0xff);
  h += data == 2 ? char(machine & 0xff) : char(machine >> 8);
  return h + std::string(44, '\0');
}

struct ElfCase {
  const char* name;
  std::string bytes;
  const char* abi;
  const char* abiList;
  bool elf;
  bool fits;
  const char* words;  // on a phone it does not fit
};
const ElfCase kElfCases[] = {
    {"Arm64OnArm64", elfHeader(2, 1, 183), "arm64-v8a", "arm64-v8a,armeabi-v7a,armeabi", true, true,
     ""},
    {"X86_64OnArm64", elfHeader(2, 1, 62), "arm64-v8a", "arm64-v8a,armeabi-v7a,armeabi", true,
     false, "the probe is an x86-64 program; this phone is arm64-v8a"},
    {"Arm32OnArm64WithArm32", elfHeader(1, 1, 40), "arm64-v8a", "arm64-v8a,armeabi-v7a,armeabi",
     true, true, ""},
    {"Arm32OnArm64Only", elfHeader(1, 1, 40), "arm64-v8a", "arm64-v8a", true, false,
     "the probe is a 32-bit arm program; this phone is arm64-v8a"},
    {"Arm64On32BitPhone", elfHeader(2, 1, 183), "armeabi-v7a", "armeabi-v7a,armeabi", true, false,
     "the probe is an arm64 program; this phone is armeabi-v7a"},
    {"X86OnX86_64", elfHeader(1, 1, 3), "x86_64", "x86_64,x86", true, true, ""},
    {"X86_64OnX86_64", elfHeader(2, 1, 62), "x86_64", "x86_64,x86", true, true, ""},
    {"RiscvOnArm64", elfHeader(2, 1, 243), "arm64-v8a", "arm64-v8a", true, false,
     "the probe is a riscv64 program; this phone is arm64-v8a"},
    // A name that holds another ABI's is not that ABI.
    {"AbiAsAPartOfAName", elfHeader(2, 1, 62), "x86_64x", "x86_64x", true, false,
     "the probe is an x86-64 program; this phone is x86_64x"},
    {"NoAbiSaid", elfHeader(2, 1, 183), "", "", true, false,
     "the probe is an arm64 program; this phone is of an ABI it did not say"},
    {"ArmClassOfAarch64", elfHeader(1, 1, 183), "arm64-v8a", "arm64-v8a", true, false,
     "the probe is a 32-bit program for ELF machine 183, which no Android ABI runs; this phone "
     "is arm64-v8a"},
    {"BigEndianAarch64", elfHeader(2, 2, 183), "arm64-v8a", "arm64-v8a", true, false,
     "the probe is a 64-bit big-endian program for ELF machine 183, which no Android ABI runs; "
     "this phone is arm64-v8a"},
    {"UnknownMachine", elfHeader(2, 1, 0x1234), "arm64-v8a", "arm64-v8a", true, false,
     "the probe is a 64-bit program for ELF machine 4660, which no Android ABI runs; this phone "
     "is arm64-v8a"},
    {"Script", "#!/system/bin/sh\necho hi\n", "arm64-v8a", "arm64-v8a", false, false, ""},
    {"CutHeader", elfHeader(2, 1, 183).substr(0, 19), "arm64-v8a", "arm64-v8a", false, false, ""},
    {"NoByteOrder", elfHeader(2, 0, 183), "arm64-v8a", "arm64-v8a", false, false, ""},
    {"Empty", "", "arm64-v8a", "arm64-v8a", false, false, ""},
};
class VerifyProbeElf : public ::testing::TestWithParam<ElfCase> {};
TEST_P(VerifyProbeElf, FitsThePhoneByItsHeader) {
  const ProbeElf elf = probeElf(GetParam().bytes);
  EXPECT_EQ(GetParam().elf, elf.elf);
  EXPECT_EQ(GetParam().fits, probeFits(elf, GetParam().abi, GetParam().abiList));
  if (GetParam().elf && !GetParam().fits) {
    EXPECT_EQ(GetParam().words, probeMismatchWords(elf, GetParam().abi));
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, VerifyProbeElf, ::testing::ValuesIn(kElfCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
