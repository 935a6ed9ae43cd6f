// SPDX-License-Identifier: Apache-2.0
#include "capture/capture.h"

#include <gtest/gtest.h>

#include <string>

#include "capture/capture_archive.h"
#include "files/tree.h"

namespace {

const std::string kMarker = "@123";

// The answer of a phone that read two files and a folder, and ran to its end, with each line
// ending as the transport gives it.
std::string answer(const std::string& eol) {
  return "@123 v2" + eol + "@123 b f0" + eol + " 61 00 0a" + eol + "@123 e f0 0" + eol +
         "@123 b f1" + eol + "@123 e f1 1 od: /proc/x: Permission denied" + eol + "@123 d f2" +
         eol + "@123 end" + eol;
}

struct TransportCase {
  const char* name;
  std::string output;
};

// Named in test output by its name; its bytes hold padding.
void PrintTo(const TransportCase& c, std::ostream* os) { *os << c.name; }

class PhoneAnswerTransports : public ::testing::TestWithParam<TransportCase> {};

// Bytes, statuses and words come through whatever a pty adds around and inside the lines.
TEST_P(PhoneAnswerTransports, KeepsTheBytesAndStatuses) {
  const PhoneAnswer a = readPhoneAnswer(GetParam().output, kMarker);
  EXPECT_TRUE(a.ended);
  ASSERT_EQ(1u, a.items.count("f0"));
  EXPECT_EQ(std::string("a\0\n", 3), a.items.at("f0").bytes);
  EXPECT_EQ(0, a.items.at("f0").status);
  EXPECT_FALSE(a.items.at("f0").garbled);
  EXPECT_EQ(1, a.items.at("f1").status);
  EXPECT_EQ("od: /proc/x: Permission denied", a.items.at("f1").error);
  EXPECT_TRUE(a.items.at("f2").directory);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneAnswerTransports,
    ::testing::Values(TransportCase{"Lf", answer("\n")}, TransportCase{"CrLf", answer("\r\n")},
                      TransportCase{"LineEditorCrs", answer("\r\r\n")},
                      // A pty echoes the script and prompts first; the marker is never in it whole.
                      TransportCase{"EchoFirst",
                                    "$ {\r\n> N=@$((3*41))\r\n> echo \"$N b $1\"\r\n> }\r\n" +
                                        answer("\r\n")}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(PhoneAnswerTest, TellsACutAnswerAndGarbledBytes) {
  const PhoneAnswer cut = readPhoneAnswer("@123 b f0\n 61 62\n", kMarker);
  EXPECT_FALSE(cut.ended);
  EXPECT_EQ(-1, cut.items.at("f0").status);
  const PhoneAnswer garbled = readPhoneAnswer("@123 b f0\n 61 6\n@123 e f0 0\n@123 end\n", kMarker);
  EXPECT_TRUE(garbled.items.at("f0").garbled);
  // Another session's marker is not this one's.
  EXPECT_TRUE(readPhoneAnswer("@1234 b f0\n@1234 end\n", kMarker).items.empty());
}

struct StatusCase {
  const char* name;
  PhoneItem item;
  size_t cap;
  const char* status;
};

// Named in test output by its name; its bytes hold padding.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

PhoneItem read(int status, std::string error, size_t bytes = 4) {
  PhoneItem item;
  item.status = status;
  item.error = std::move(error);
  item.bytes.assign(bytes, 'x');
  return item;
}

const StatusCase kStatusCases[] = {
    {"Copied", read(0, ""), kFileCap, "copied"},
    {"AtTheCap", read(0, "", 16), 16, "copied"},
    {"OverTheCap", read(0, "", 17), 16, "too large"},
    // The session stopped keeping it at its cap.
    {"PastTheSessionsCap",
     [] {
       PhoneItem item = read(0, "", 16);
       item.too_large = true;
       return item;
     }(),
     16, "too large"},
    // toybox timeout's false 127 for a child that read its file: od said nothing.
    {"TimeoutsFalse127", read(127, ""), kFileCap, "copied"},
    {"Missing", read(1, "od: /x: No such file or directory"), kFileCap, "missing"},
    {"NotADirectoryOnTheWay", read(1, "od: /x/y: Not a directory"), kFileCap, "missing"},
    {"Denied", read(1, "od: /x: Permission denied"), kFileCap, "permission denied"},
    {"DeniedWithFalse127", read(127, "od: /x: Permission denied"), kFileCap, "permission denied"},
    {"NotPermitted", read(1, "od: /x: Operation not permitted"), kFileCap, "permission denied"},
    {"TimedOut", read(124, ""), kFileCap, "timed out"},
    {"KilledBySignal", read(137, ""), kFileCap, "timed out"},
    {"OtherError", read(1, "od: /x: I/O error"), kFileCap, "read error: od: /x: I/O error"},
    {"SilentFailure", read(2, ""), kFileCap, "read error: exit status 2"},
    {"NoEnd", read(-1, ""), kFileCap, "read error: no answer from the phone"},
};

class PhoneStatuses : public ::testing::TestWithParam<StatusCase> {};

TEST_P(PhoneStatuses, ListsTheReadAsCaptureDoes) {
  EXPECT_EQ(GetParam().status, phoneStatus(&GetParam().item, GetParam().cap));
}

INSTANTIATE_TEST_SUITE_P(Cases, PhoneStatuses, ::testing::ValuesIn(kStatusCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(PhoneStatusTest, ListsAFolderAndNoAnswer) {
  PhoneItem folder;
  folder.directory = true;
  EXPECT_EQ("directory", phoneStatus(&folder, kFileCap));
  EXPECT_EQ("read error: no answer from the phone", phoneStatus(nullptr, kFileCap));
}

// The phone's shell computes the marker; the script never holds it, so no echo of the script
// can be taken for an answer.
TEST(PhoneScriptTest, NeverHoldsItsMarkerAndQuotesEveryPath) {
  const PhoneScript script = phoneScript({"/proc/cpuinfo", "/sys/it's"}, 12345, 6789);
  EXPECT_EQ("@83810205", script.marker);
  EXPECT_EQ(std::string::npos, script.text.find(script.marker));
  EXPECT_NE(std::string::npos, script.text.find("N=@$((12345*6789))"));
  EXPECT_NE(std::string::npos, script.text.find("'/proc/cpuinfo'"));
  EXPECT_NE(std::string::npos, script.text.find("'/sys/it'\\''s'"));
  EXPECT_NE(std::string::npos, script.text.find(std::to_string(kFileCap + 1)));
  EXPECT_NE(std::string::npos, script.text.find(std::to_string(kPolicyCap + 1)));
  // A line editor on a pty completes at a TAB; and canonical lines are at most 4095 bytes.
  EXPECT_EQ(std::string::npos, script.text.find('\t'));
  size_t start = 0;
  while (start < script.text.size()) {
    const size_t end = script.text.find('\n', start);
    EXPECT_LT(end - start, 4095u);
    start = end + 1;
  }
}

}  // namespace
