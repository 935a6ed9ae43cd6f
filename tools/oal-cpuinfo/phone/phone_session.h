// SPDX-License-Identifier: Apache-2.0
// One `adb shell` session: a script (and any files after it) on the shell's standard input, the
// answer framed by a marker that only the phone's shell computes, parsed as it streams, each
// item kept up to its cap, and adb's failures told in one line with adb's own words. The
// session ends at its end marker, or when adb stops or passes a limit of what is in flight (the
// first answer, the open item, the silence between items) or the overall deadline; adb is then
// killed with its process group and reaped.
#ifndef TOOLS_OAL_CPUINFO_PHONE_PHONE_SESSION_H_
#define TOOLS_OAL_CPUINFO_PHONE_PHONE_SESSION_H_

#include <functional>
#include <optional>
#include <string>

#include "phone/frame.h"

// The input after the script, a piece at a time, so that a large one is never held whole:
// each call fills piece with the next bytes, or returns false at the end.
using PhoneInput = std::function<bool(std::string& piece)>;

// Runs `adb [-s serial] shell` with script.text and then payload on its standard input; the
// stream's form takes the payload a piece at a time as adb reads it.
PhoneAnswer runPhoneSession(const std::optional<std::string>& serial, const PhoneScript& script,
                            const std::string& payload, const PhoneLimits& limits);
PhoneAnswer streamPhoneSession(const std::optional<std::string>& serial, const PhoneScript& script,
                               const PhoneInput& payload, const PhoneLimits& limits);

#endif  // TOOLS_OAL_CPUINFO_PHONE_PHONE_SESSION_H_
