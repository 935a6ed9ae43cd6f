// SPDX-License-Identifier: Apache-2.0
#include "files/printable.h"

#include <gtest/gtest.h>

namespace {

struct PrintableCase {
  const char* name;
  // A std::string rather than a char pointer, so that a case can hold a zero byte:
  // OtherControlsAndDelete passes the length 4, without which its text would end before the first
  // byte.
  std::string text;
  std::string shown;
};

// GoogleTest finds this by argument-dependent lookup and prints the name on a failure.
void PrintTo(const PrintableCase& c, std::ostream* os) { *os << c.name; }

// A hex escape in a literal takes in as many hex digits as follow it, so C1ControlIsEscapedWhole
// splits its literal: unsplit, \x9b31m would be read as the one escape \x9b31. The bytes c2 9b are
// U+009B, a control, while c2 a0 is U+00A0, the first code point past that range.
const PrintableCase kPrintableCases[] = {
    {"PlainAsciiStays", "cpu0/cpufreq a-b_c \\ \"x\" ~", "cpu0/cpufreq a-b_c \\ \"x\" ~"},
    {"NamedControls", "a\nb\rc\td\x1b[2J", "a\\nb\\rc\\td\\e[2J"},
    {"OtherControlsAndDelete", std::string("\0\x01\x07\x7f", 4), "\\x00\\x01\\x07\\x7f"},
    {"ValidUtf8Stays", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb1",
     "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb1"},
    {"LoneHighBytes", "a\x80z\xffq", "a\\x80z\\xffq"},
    {"C1ControlIsEscapedWhole",
     "x\xc2\x9b"
     "31m",
     "x\\xc2\\x9b31m"},
    {"NoBreakSpaceJustAboveC1Stays", "\xc2\xa0", "\xc2\xa0"},
    {"TruncatedSequenceAtTheEnd", "ok\xe2\x82", "ok\\xe2\\x82"},
    {"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
    {"OverlongThreeBytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
    {"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"AboveTheLastCodePoint", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"LastCodePointStays", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    {"ContinuationThatIsAscii", "\xc3(", "\\xc3("},
};

class PrintableCases : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableCases, EscapesWhatATerminalWouldActOn) {
  EXPECT_EQ(GetParam().shown, printable(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintableCases, ::testing::ValuesIn(kPrintableCases),
                         [](const auto& c) { return std::string(c.param.name); });

struct ShortCase {
  const char* name;
  std::string text;
  std::string shown;
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

// With limit 10 and ends of 3, the 11 characters of abcdefghijk become abc...ijk. The accented
// case is 3 + 5 + 3 = 11 characters in 20 bytes. In the last case the first byte is shown as \x01,
// and the three characters kept of it are \x0.
const ShortCase kShortCases[] = {
    {"AtTheLimitStays", std::string(10, 'a'), std::string(10, 'a')},
    {"PastItKeepsBothEnds", "abcdefghijk", "abc...ijk"},
    {"CutsBetweenCharactersNotBytes",
     "\xc3\xa9\xc3\xa9\xc3\xa9xxxxx\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",
     "\xc3\xa9\xc3\xa9\xc3\xa9...\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"},
    {"CountsTheShownCharactersOfAnEscape", std::string("\x01\x01zzzzzzzzz"), "\\x0...zzz"},
};

class PrintableShortCases : public ::testing::TestWithParam<ShortCase> {};

TEST_P(PrintableShortCases, KeepTheEndsPastTheLimit) {
  EXPECT_EQ(GetParam().shown, printableShort(GetParam().text, 10, 3));
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintableShortCases, ::testing::ValuesIn(kShortCases),
                         [](const auto& c) { return std::string(c.param.name); });

// Whatever the bytes, the result holds no control byte and no byte outside valid UTF-8: every
// byte of 0 to 255 alone, and every pair.
TEST(PrintableTest, LeavesNoControlOrStrayByteForAnyPair) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // Braces select the list constructor, giving exactly these two bytes; parentheses would mean
      // a count and a fill character.
      const std::string text{static_cast<char>(a), static_cast<char>(b)};
      const std::string shown = printable(text);
      for (size_t i = 0; i < shown.size(); ++i) {
        const auto c = static_cast<unsigned char>(shown[i]);
        ASSERT_TRUE(c >= 0x20 && c != 0x7f) << a << " " << b;
        if (c >= 0x80) {
          // Only a whole valid sequence of the input is kept, so it is the input's own.
          ASSERT_EQ(text, shown) << a << " " << b;
          // U+0080 to U+009F are encoded as c2 80 to c2 9f, so c2 must be followed by a0 or more.
          ASSERT_FALSE(c == 0xc2 && static_cast<unsigned char>(shown[i + 1]) < 0xa0);
          break;
        }
      }
    }
  }
}

}  // namespace
