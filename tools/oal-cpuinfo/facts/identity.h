// SPDX-License-Identifier: Apache-2.0
// What a phone says it is, from its capture, and whether it runs arm64 code.
#ifndef TOOLS_OAL_CPUINFO_FACTS_IDENTITY_H_
#define TOOLS_OAL_CPUINFO_FACTS_IDENTITY_H_

#include <optional>
#include <string>

#include "capture/capture_list.h"
#include "facts/report.h"

// The identity a capture lists; every value absent without a capture, or for a key it lacks.
DeviceIdentity identityOf(const std::optional<CaptureList>& capture);

// By the ABI list when there is one (arm64 exactly when it names arm64-v8a), else by
// /proc/cpuinfo (arm64 when a block says CPU architecture 8 or above, or AArch64; not when
// every one that says says less); unknown when neither tells.
Arm64Fact arm64Of(const std::optional<std::string>& abilist,
                  const std::optional<std::string>& cpuinfo);

#endif  // TOOLS_OAL_CPUINFO_FACTS_IDENTITY_H_
