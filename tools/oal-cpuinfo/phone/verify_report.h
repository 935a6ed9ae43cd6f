// SPDX-License-Identifier: Apache-2.0
// What verify found on the phone, as its printers take it.
#ifndef TOOLS_OAL_CPUINFO_PHONE_VERIFY_REPORT_H_
#define TOOLS_OAL_CPUINFO_PHONE_VERIFY_REPORT_H_

#include <stdint.h>

#include <string>

struct VerifyReport {
  std::string abi;
  std::string ran_as;  // id -Z in the probe's session, "" when not said
  std::string from;    // the folder the probe ran from
  std::string kit;     // "" for none
  int32_t result = 0;
  // JSON text: the record as show --json prints it, and kit.json's {"result", "record"}
  // ("null" without a kit).
  std::string record;
  std::string expected = "null";
  std::string difference;  // the first, "" when none
};

#endif  // TOOLS_OAL_CPUINFO_PHONE_VERIFY_REPORT_H_
