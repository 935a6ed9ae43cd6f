// SPDX-License-Identifier: Apache-2.0
// Base64 as toybox base64 spells it, both ways.
#include "phone/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// toybox base64 wraps at 76 columns, 57 bytes a line.
constexpr size_t kLineChars = 76;

int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64Lines(const std::string& bytes) {
  std::string out;
  size_t column = 0;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const auto byte = [&](size_t k) {
      return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u;
    };
    const unsigned group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    column += 4;
    if (column == kLineChars) {
      out += '\n';
      column = 0;
    }
  }
  if (column != 0) out += '\n';
  return out;
}

size_t Base64Decoder::decode(const char* data, size_t size, char* bytes) {
  size_t count = 0;
  for (size_t k = 0; k < size; ++k) {
    if (data[k] == '=') {
      // Padding ends the bytes: two sextets give one byte and two '=', three give two and one.
      if (pads_ > 0) {
        --pads_;
      } else if (!padded_ && sextets_ == 2) {
        bytes[count++] = char(group_ >> 4);
        pads_ = 1;
      } else if (!padded_ && sextets_ == 3) {
        bytes[count++] = char(group_ >> 10);
        bytes[count++] = char(group_ >> 2);
      } else {
        garbled_ = true;
      }
      sextets_ = 0;
      group_ = 0;
      padded_ = true;
      continue;
    }
    const int digit = base64Digit(data[k]);
    if (digit < 0 || padded_) {
      garbled_ = true;
      continue;
    }
    group_ = group_ << 6 | unsigned(digit);
    if (++sextets_ == 4) {
      bytes[count++] = char(group_ >> 16);
      bytes[count++] = char(group_ >> 8);
      bytes[count++] = char(group_);
      sextets_ = 0;
      group_ = 0;
    }
  }
  return count;
}
