// SPDX-License-Identifier: Apache-2.0
// A number as the kernel's files and the inspector's words spell it: "0x0d41".
#ifndef TOOLS_OAL_CPUINFO_PRINT_HEX_H_
#define TOOLS_OAL_CPUINFO_PRINT_HEX_H_

#include <stdint.h>
#include <stdio.h>

#include <string>

// "0x" and value in lowercase hexadecimal, zero-padded to width digits.
inline std::string hex(uint32_t value, int width = 0) {
  char text[16];
  snprintf(text, sizeof text, "0x%0*x", width, value);
  return text;
}

#endif  // TOOLS_OAL_CPUINFO_PRINT_HEX_H_
