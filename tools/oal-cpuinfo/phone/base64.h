// SPDX-License-Identifier: Apache-2.0
// Base64 as toybox base64 spells it, both ways: the payload sent to the phone, and the phone's
// answer read back a line at a time.
#ifndef TOOLS_OAL_CPUINFO_PHONE_BASE64_H_
#define TOOLS_OAL_CPUINFO_PHONE_BASE64_H_

#include <stddef.h>

#include <string>

// bytes in lines of 76 characters, each ended by LF, the last one shorter; "" for no bytes.
std::string base64Lines(const std::string& bytes);

// Base64 text to bytes, fed a line at a time: a group of four may be cut across lines.
class Base64Decoder {
 public:
  // The bytes of data's characters into bytes, which holds at least size / 4 * 3 + 3; returns
  // their count. A character outside the alphabet, or after the padding, garbles the text.
  size_t decode(const char* data, size_t size, char* bytes);
  // Whether the text so far is not base64.
  bool garbled() const { return garbled_; }
  // Whether the text ends inside a group, or short of its padding.
  bool partial() const { return sextets_ != 0 || pads_ != 0; }
  void reset() { *this = Base64Decoder(); }

 private:
  unsigned group_ = 0;  // sextets not yet bytes
  int sextets_ = 0;
  bool padded_ = false;
  int pads_ = 0;  // '=' still to come
  bool garbled_ = false;
};

#endif  // TOOLS_OAL_CPUINFO_PHONE_BASE64_H_
