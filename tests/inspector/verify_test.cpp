// SPDX-License-Identifier: Apache-2.0
#include "verify.h"

#include <gtest/gtest.h>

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

TEST(VerifyTest, AsksTheAbiInTheSessionOnlyWhenAsked) {
  EXPECT_EQ(std::string::npos, verifyScriptBody({}, false).find("getprop"));
  EXPECT_NE(std::string::npos, verifyScriptBody({}, true).find("getprop ro.product.cpu.abi"));
  const std::string body = verifyScriptBody({"/proc/cpuinfo"}, false);
  EXPECT_NE(std::string::npos, body.find("oal_recv \"$oal_w/kit/proc/cpuinfo\""));
  EXPECT_NE(std::string::npos, body.find("--overlay \"$oal_w/kit\""));
}

}  // namespace
