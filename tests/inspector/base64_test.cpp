// SPDX-License-Identifier: Apache-2.0
#include "phone/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string bytesUpTo(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += char(i);
  return out;
}

struct RoundTripCase {
  const char* name;
  std::string bytes;
  std::string text;  // as toybox base64 spells it
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
const RoundTripCase kRoundTripCases[] = {
    {"Empty", "", ""},
    {"OneByte", "f", "Zg==\n"},
    {"TwoBytes", "fo", "Zm8=\n"},
    {"ThreeBytes", "foo", "Zm9v\n"},
    {"FourBytes", "foob", "Zm9vYg==\n"},
    // 57 bytes are one whole line of 76 characters; one more starts the next.
    {"OneWholeLine", bytesUpTo(57),
     "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\n"},
    {"ALineAndAByte", bytesUpTo(58),
     "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\nOQ==\n"},
    {"EveryByte", bytesUpTo(256),
     "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\n"
     "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3Bx\n"
     "cnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmq\n"
     "q6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj\n"
     "5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==\n"},
};

// text decoded in pieces of at most piece characters, its LFs dropped as the session's reader
// drops them; whether the decoder found it whole.
std::string decoded(const std::string& text, size_t piece, bool& whole) {
  Base64Decoder decoder;
  std::string out;
  std::vector<char> bytes(text.size() / 4 * 3 + 3);
  size_t at = 0;
  while (at < text.size()) {
    const size_t newline = text.find('\n', at);
    const size_t end = std::min({at + piece, newline == std::string::npos ? text.size() : newline});
    out.append(bytes.data(), decoder.decode(text.data() + at, end - at, bytes.data()));
    at = end == newline ? end + 1 : end;
  }
  whole = !decoder.garbled() && !decoder.partial();
  return out;
}

class Base64RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(Base64RoundTrip, SpellsAsToyboxAndReadsItBack) {
  const std::string text = base64Lines(GetParam().bytes);
  EXPECT_EQ(GetParam().text, text);
  // The phone's lines, and groups cut anywhere across the pieces of adb's output.
  for (const size_t piece : {size_t{76}, size_t{1}, size_t{5}}) {
    bool whole = false;
    EXPECT_EQ(GetParam().bytes, decoded(text, piece, whole)) << "in pieces of " << piece;
    EXPECT_TRUE(whole) << "in pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64RoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A text cut inside a group or short of its padding is not whole, and reset forgets it.
TEST(Base64Test, TellsATextThatEndsInsideAGroup) {
  for (const char* cut : {"Zm9vY", "Zm9vYg", "Zm9vYg="}) {
    bool whole = true;
    decoded(cut, 76, whole);
    EXPECT_FALSE(whole) << cut;
  }
  Base64Decoder decoder;
  char bytes[8];
  decoder.decode("Zm!", 3, bytes);
  EXPECT_TRUE(decoder.garbled());
  EXPECT_TRUE(decoder.partial());
  decoder.reset();
  EXPECT_FALSE(decoder.garbled());
  EXPECT_FALSE(decoder.partial());
  EXPECT_EQ(3u, decoder.decode("Zm9v", 4, bytes));
  EXPECT_EQ("foo", std::string(bytes, 3));
}

}  // namespace
