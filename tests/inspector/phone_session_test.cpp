// SPDX-License-Identifier: Apache-2.0
#include "phone/phone_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <string>

#include "support/kernel_tree.h"

namespace {

const std::string kMarker = "@123";

std::string framed(const std::string& kind, const std::string& lines) {
  return "@123 " + kind + " f0\n" + lines + "@123 e f0 0\n@123 end\n";
}

struct Base64Case {
  const char* name;
  std::string lines;  // between b64 and e
  std::string bytes;
  bool garbled;
};

void PrintTo(const Base64Case& c, std::ostream* os) { *os << c.name; }

const Base64Case kBase64Cases[] = {
    {"WholeGroups", "YWJj\n", "abc", false},
    {"OnePad", "YWI=\n", "ab", false},
    {"TwoPads", "YQ==\n", "a", false},
    {"Empty", "", "", false},
    // toybox wraps at 76 columns; a group may end on the next line only if a line is cut.
    {"AcrossLines", "YW\nJjZA==\n", "abcd", false},
    {"NulAndHighBytes", "AP8K\n", std::string("\0\xff\n", 3), false},
    {"PadMissing", "YQ=\n", "a", true},
    {"ThreePads", "Y===\n", "", true},
    {"DataAfterPad", "YQ==YQ==\n", "a", true},
    {"LoneSextet", "Y\n", "", true},
    {"NotTheAlphabet", "YW!j\n", "", true},
};

class PhoneBase64 : public ::testing::TestWithParam<Base64Case> {};

TEST_P(PhoneBase64, DecodesWhatBase64SpelledAndTellsTheRest) {
  const PhoneAnswer a = readPhoneAnswer(framed("b64", GetParam().lines), kMarker);
  ASSERT_TRUE(a.ended);
  const PhoneItem& item = a.items.at("f0");
  EXPECT_EQ(GetParam().garbled, item.garbled);
  if (!GetParam().garbled) {
    EXPECT_EQ(GetParam().bytes, item.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PhoneBase64, ::testing::ValuesIn(kBase64Cases),
                         [](const auto& c) { return std::string(c.param.name); });

// adb's output comes in pieces of any size: the answer is the same however it is cut.
TEST(PhoneAnswerParserTest, GivesTheSameAnswerWhateverThePieces) {
  const std::string output =
      "@123 v2\r\n@123 encoding base64\r\n@123 b64 f0\r\nYWJj\r\nZA==\r\n@123 e f0 0\r\n"
      "@123 b f1\r\n 61 00\r\n@123 e f1 1 od: x: Permission denied\r\n@123 d f2\r\n@123 end\r\n";
  const PhoneAnswer whole = readPhoneAnswer(output, kMarker);
  ASSERT_TRUE(whole.ended);
  EXPECT_EQ("base64", whole.encoding);
  EXPECT_EQ("abcd", whole.items.at("f0").bytes);
  EXPECT_EQ(std::string("a\0", 2), whole.items.at("f1").bytes);
  EXPECT_EQ("od: x: Permission denied", whole.items.at("f1").error);
  for (const size_t piece : {size_t{1}, size_t{3}, size_t{17}}) {
    PhoneLimits limits;
    PhoneAnswerParser parser(kMarker, limits);
    for (size_t at = 0; at < output.size(); at += piece) {
      parser.feed(output.data() + at, std::min(piece, output.size() - at));
    }
    EXPECT_TRUE(parser.ran());
    const PhoneAnswer a = parser.finish();
    EXPECT_TRUE(a.ended) << piece;
    ASSERT_EQ(whole.items.size(), a.items.size()) << piece;
    for (const auto& [id, item] : whole.items) {
      EXPECT_EQ(item.bytes, a.items.at(id).bytes) << id << " in pieces of " << piece;
      EXPECT_EQ(item.status, a.items.at(id).status) << id << " in pieces of " << piece;
      EXPECT_EQ(item.directory, a.items.at(id).directory) << id << " in pieces of " << piece;
    }
  }
}

// A pty echoes the payload as it arrives, so the echo may lead any line the phone prints, up to
// the marker: the answer is the one without the echo.
TEST(PhoneAnswerParserTest, FindsTheMarkerAfterAnEchoOnItsLine) {
  const std::string lines[] = {"@123 v2", "@123 encoding base64", "@123 b64 f0",
                               "YWJj",    "@123 e f0 3 words",    "@123 end"};
  for (size_t echoed = 0; echoed < std::size(lines); ++echoed) {
    if (lines[echoed][0] != '@') continue;
    std::string output;
    for (size_t k = 0; k < std::size(lines); ++k) {
      output += (k == echoed ? "AAAAAAAAAAAAAA" : "") + lines[k] + "\r\n";
    }
    SCOPED_TRACE(output);
    PhoneLimits limits;
    PhoneAnswerParser parser(kMarker, limits);
    parser.feed(output.data(), output.size());
    EXPECT_TRUE(parser.ran());
    const PhoneAnswer a = parser.finish();
    EXPECT_TRUE(a.ended);
    EXPECT_EQ("base64", a.encoding);
    const auto item = a.items.find("f0");
    ASSERT_NE(a.items.end(), item);
    EXPECT_EQ("abc", item->second.bytes);
    EXPECT_FALSE(item->second.garbled);
    EXPECT_EQ(3, item->second.status);
    EXPECT_EQ("words", item->second.error);
  }
}

// An item past its cap keeps its first bytes and is told too large; the items after it are
// whole; all items together stay under the total cap.
TEST(PhoneAnswerParserTest, StopsKeepingAnItemPastItsCap) {
  PhoneLimits limits;
  limits.default_cap = 4;
  limits.caps = {{"P", 8}};
  const std::string output =
      "@123 b f0\n 61 62 63 64 65 66\n 67\n@123 e f0 0\n@123 b f1\n 61 62 63 64\n@123 e f1 0\n"
      "@123 b64 P\nYWJjZGVmZ2hp\n@123 e P 0\n@123 end\n";
  const PhoneAnswer a = readPhoneAnswer(output, kMarker, limits);
  EXPECT_TRUE(a.items.at("f0").too_large);
  EXPECT_EQ("abcd", a.items.at("f0").bytes);
  EXPECT_EQ(0, a.items.at("f0").status);
  EXPECT_FALSE(a.items.at("f1").too_large);
  EXPECT_EQ("abcd", a.items.at("f1").bytes);
  EXPECT_TRUE(a.items.at("P").too_large);
  EXPECT_EQ("abcdefgh", a.items.at("P").bytes);

  limits.total_cap = 6;
  const PhoneAnswer total = readPhoneAnswer(output, kMarker, limits);
  EXPECT_EQ("abcd", total.items.at("f0").bytes);
  EXPECT_TRUE(total.items.at("f1").too_large);
  EXPECT_EQ("ab", total.items.at("f1").bytes);
}

// A line past any line's bound is not kept, and garbles the item it falls in; one just within
// it is whole.
TEST(PhoneAnswerParserTest, GarblesAnItemWithALinePastTheBound) {
  const PhoneAnswer longest =
      readPhoneAnswer(framed("b64", std::string(65532, 'A') + "\n"), kMarker);
  EXPECT_FALSE(longest.items.at("f0").garbled);
  EXPECT_EQ(std::string(49149, '\0'), longest.items.at("f0").bytes);
  const std::string hex = " 61" + std::string(100000, '1');
  const PhoneAnswer a = readPhoneAnswer(framed("b", hex + "\n"), kMarker);
  EXPECT_TRUE(a.ended);
  EXPECT_TRUE(a.items.at("f0").garbled);
  EXPECT_EQ("", a.items.at("f0").bytes);
}

// Items no script asks for, by their count or the length of their id, end the session.
TEST(PhoneAnswerParserTest, RefusesMoreItemsThanAnyScriptAsksFor) {
  EXPECT_EQ(PhoneStop::kMalformed,
            readPhoneAnswer("@123 d " + std::string(100, 'f') + "\n@123 end\n", kMarker).stop);
  std::string many;
  for (int k = 0; k <= 100000; ++k) many += "@123 d f" + std::to_string(k) + "\n";
  const PhoneAnswer a = readPhoneAnswer(many + "@123 end\n", kMarker);
  EXPECT_EQ(PhoneStop::kMalformed, a.stop);
  EXPECT_EQ(100000u, a.items.size());
}

struct StatusCase {
  const char* text;
  int status;  // -2: the answer is malformed
};

TEST(PhoneAnswerParserTest, ParsesTheExitStatusAsAShellGivesIt) {
  const StatusCase cases[] = {{"0", 0},
                              {"255", 255},
                              {"", -1},
                              {"x1", -1},
                              {"256", -2},
                              {"2147483648", -2},
                              {"99999999999999999999", -2}};
  for (const StatusCase& c : cases) {
    const std::string output =
        "@123 b f0\n 61\n@123 e f0 " + std::string(c.text) + " words\n@123 end\n";
    const PhoneAnswer a = readPhoneAnswer(output, kMarker);
    if (c.status == -2) {
      EXPECT_EQ(PhoneStop::kMalformed, a.stop) << c.text;
      EXPECT_NE(std::string::npos, a.reason.find(c.text)) << a.reason;
    } else {
      EXPECT_EQ(PhoneStop::kNone, a.stop) << c.text;
      EXPECT_EQ(c.status, a.items.at("f0").status) << c.text;
    }
  }
}

// A session through an adb that runs the script in this machine's shell: the script's reads,
// its commands and a payload after the script arrive, and the limits end an adb that misbehaves.
class PhoneSessionTest : public KernelTreeTest {
 protected:
  void SetUp() override {
    KernelTreeTest::SetUp();
    path_ = getenv("PATH");
    bin_ = tree_.root() + "/bin";
    ASSERT_EQ(0, mkdir(bin_.c_str(), 0755));
    setenv("PATH", (bin_ + ":" + path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    KernelTreeTest::TearDown();
  }
  void fakeAdb(const std::string& body) {
    const std::string name = bin_ + "/adb";
    std::ofstream(name) << "#!/bin/sh\n" << body << "\n";
    ASSERT_EQ(0, chmod(name.c_str(), 0755));
  }

  std::string path_;
  std::string bin_;
};

TEST_F(PhoneSessionTest, RunsTheScriptAndTakesThePayload) {
  if (system("command -v mksh >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mksh";
  fakeAdb("exec mksh");
  tree_.write("data", std::string("bytes\0\n", 7));
  const std::string file = tree_.root() + "/data";
  const PhoneScript script =
      phoneSessionScript("oal_read f0 100 5 '" + file + "'\noal_read f1 100 5 '" + file +
                             "-none'\noal_run X head -c 7\n",
                         12345, 6789, true);
  const PhoneAnswer a = runPhoneSession(std::nullopt, script, "payload and more", PhoneLimits{});
  ASSERT_TRUE(a.ended) << a.reason;
  EXPECT_EQ(PhoneStop::kNone, a.stop);
  EXPECT_EQ(std::string("bytes\0\n", 7), a.items.at("f0").bytes);
  EXPECT_EQ(0, a.items.at("f0").status);
  EXPECT_NE(0, a.items.at("f1").status);
  EXPECT_NE(std::string::npos, a.items.at("f1").error.find("No such file"))
      << a.items.at("f1").error;
  EXPECT_EQ("payload", a.items.at("X").bytes);
}

// toybox's timeout, as phones have it: a read that ends at once still gives its own status,
// however soon it ends after timeout forked it. On one CPU the read often ends before the
// fork returns in timeout.
TEST_F(PhoneSessionTest, KeepsTheStatusOfReadsThatEndAtOnceUnderToyboxTimeout) {
  if (system("{ command -v mksh && command -v toybox && command -v taskset; } >/dev/null 2>&1") !=
      0) {
    GTEST_SKIP() << "no mksh, toybox or taskset";
  }
  ASSERT_EQ(0, system(("ln -s \"$(command -v toybox)\" '" + bin_ + "/timeout'").c_str()));
  fakeAdb("cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')\nexec taskset -c \"$cpu\" mksh");
  tree_.write("data", "x");
  constexpr int kReads = 1000;
  const PhoneScript script = phoneSessionScript(
      "oal_k=0\nwhile [ $oal_k -lt " + std::to_string(kReads) + " ]; do\noal_read f$oal_k 1 5 '" +
          tree_.root() + "/data'\noal_k=$((oal_k + 1))\ndone\n",
      12345, 6789, false);
  const PhoneAnswer a = runPhoneSession(std::nullopt, script, "", PhoneLimits{});
  ASSERT_TRUE(a.ended) << a.reason;
  ASSERT_EQ(size_t{kReads}, a.items.size());
  int lost = 0;
  for (const auto& [id, item] : a.items) {
    if (item.status != 0 || item.bytes != "x") ++lost;
  }
  EXPECT_EQ(0, lost) << "reads without their status or bytes, of " << kReads;
}

// Each limit ends the session in its own words, no sooner than its bound and well before any
// other: what trickles counts for none of them but the overall deadline.
TEST_F(PhoneSessionTest, TellsEachWayASessionFails) {
  struct Case {
    const char* adb;
    double deadline;
    double wait;
    PhoneStop stop;
    const char* words;
    double ends;  // the bound it ends at, in seconds; 0 when adb ends by itself
  };
  // The marker of factors 12345 and 6789.
  const std::string v2 = "cat >/dev/null; echo '@83810205 v2' >&2; ";
  const std::string items[] = {
      v2 + "echo '@83810205 b f0'; while :; do echo ' 61'; sleep 0.05; done",
      v2 + "printf '%s\\n' '@83810205 b f0' ' 61' '@83810205 e f0 0'; exec sleep 60",
      v2 + "while :; do echo '@83810205 d x'; sleep 0.05; done",
  };
  const Case cases[] = {
      {"echo 'error: device unauthorized.' >&2; exit 1", 60, 60, PhoneStop::kUnreachable,
       "adb cannot reach the phone: error: device unauthorized. (accept the prompt", 0},
      {"echo 'error: device offline' >&2; exit 1", 60, 60, PhoneStop::kUnreachable,
       "(reconnect the phone, or run adb reconnect)", 0},
      // On a pty the marker comes on standard output: the script ran, then its shell ended.
      {"cat >/dev/null; printf '%s\\n' '@83810205 v2' '@83810205 b f0' ' 61'; exit 0", 60, 60,
       PhoneStop::kStoppedEarly, "the phone's shell stopped before the script's end", 0},
      {"cat >/dev/null; exec sleep 60", 60, 1, PhoneStop::kNoAnswer,
       "adb gave no answer from the phone within 1 s of the start, and was stopped", 1},
      {"exec sleep 60", 60, 1, PhoneStop::kNoAnswer, "within 1 s of the start", 1},
      {"cat >/dev/null; while :; do echo ' 61 62'; sleep 0.05; done", 60, 1, PhoneStop::kNoAnswer,
       "within 1 s of the start", 1},
      {items[0].c_str(), 60, 1, PhoneStop::kItemTimedOut,
       "adb gave no end of f0 within 2 s (its timeout of 1 s and 1 s more), and was stopped", 2},
      {items[1].c_str(), 60, 1, PhoneStop::kNoProgress,
       "adb gave nothing for 1 s between items, the session's no-progress limit", 1},
      {items[2].c_str(), 2, 60, PhoneStop::kTimedOut, "deadline of 2 s", 2},
  };
  for (const Case& c : cases) {
    fakeAdb(c.adb);
    PhoneLimits limits;
    limits.deadline_seconds = c.deadline;
    limits.wait_seconds = c.wait;
    limits.item_seconds = 1;
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const PhoneAnswer a =
        runPhoneSession(std::nullopt, phoneSessionScript("", 12345, 6789, false), "", limits);
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double took =
        double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    EXPECT_FALSE(a.ended) << c.adb;
    EXPECT_EQ(c.stop, a.stop) << c.adb;
    EXPECT_NE(std::string::npos, a.reason.find(c.words)) << a.reason;
    if (c.ends > 0) {
      EXPECT_GE(took, c.ends) << c.adb;
      // Far above a stop's own cost, so that a busy machine passes.
      EXPECT_LT(took, c.ends + 10) << c.adb;
    }
  }
}

}  // namespace
