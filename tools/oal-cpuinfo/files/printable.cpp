// SPDX-License-Identifier: Apache-2.0
#include "files/printable.h"

#include <stdio.h>

#include <vector>

namespace {

// The length of the valid UTF-8 sequence at text[at], or 0: no overlong form, no surrogate,
// nothing above U+10FFFF.
size_t sequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
  }
  return length;
}

void escapeByte(std::string& out, unsigned char c) {
  char code[5];
  snprintf(code, sizeof code, "\\x%02x", c);
  out += code;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++at;
      continue;
    }
    if (c < 0x80) {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case 0x1b: out += "\\e"; break;
        default: escapeByte(out, c);
      }
      ++at;
      continue;
    }
    const size_t length = sequenceLength(text, at);
    // C1 controls (U+0080 to U+009F) are two bytes, C2 80 to C2 9F; terminals act on some.
    const bool c1 = length == 2 && c == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0;
    if (length == 0 || c1) {
      const size_t escaped = c1 ? 2 : 1;
      for (size_t i = 0; i < escaped; ++i)
        escapeByte(out, static_cast<unsigned char>(text[at + i]));
      at += escaped;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

std::string printableShort(std::string_view text, size_t most, size_t keep) {
  std::string shown = printable(text);
  // The shown text is valid UTF-8: a character starts at every byte that is no continuation.
  std::vector<size_t> starts;
  for (size_t i = 0; i < shown.size(); ++i) {
    if ((static_cast<unsigned char>(shown[i]) & 0xc0) != 0x80) starts.push_back(i);
  }
  if (starts.size() <= most || 2 * keep >= starts.size()) return shown;
  return shown.substr(0, starts[keep]) + "..." + shown.substr(starts[starts.size() - keep]);
}
