// SPDX-License-Identifier: Apache-2.0
// verify: the library's query run on the phone itself by the probe, sent with the kit's files
// over one adb shell session, and compared with what the kit expects.
#ifndef TOOLS_OAL_CPUINFO_PHONE_VERIFY_H_
#define TOOLS_OAL_CPUINFO_PHONE_VERIFY_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "phone/phone_session.h"
#include "phone/probe.h"
#include "phone/verify_report.h"

struct VerifyRequest {
  std::optional<std::string> serial;
  std::string kit;    // "" for none
  std::string probe;  // "" to pick one by the phone's ABI
  bool json = false;
};

// A kit as verify reads it: kit.json's expected result and record, and each entry's file.
struct VerifyKit {
  std::string expected;                                    // {"result", "record"}, as JSON text
  std::vector<std::pair<std::string, std::string>> files;  // kernel path, bytes
};

// kit.json of schema oal-cpuinfo-kit/1 and its files, or why not. A kernel path must be one of
// the library's own, since it becomes part of the phone's script.
std::optional<VerifyKit> readVerifyKit(const std::string& dir, std::string& why);

// text parsed, or nullopt when it is not JSON or nests deeper than any document verify reads
// (tooDeep), counted before parsing so that nothing recurses through it.
std::optional<nlohmann::ordered_json> parseBounded(const std::string& text, bool& tooDeep);

// Whether a value is a record as the probe prints it: nr_clusters, is_big_little and at most 4
// clusters, each with cpumask, nr_cpus, nr_opps, opp_table and capacity in the record's own
// ranges, and no other key.
bool isRecord(const nlohmann::ordered_json& record);

// The phone session's body and its items: the phone's ABI, ABI list and domain asked, stale
// oal-verify.* folders removed, and only where the ABI fits one of probeAbis, the probe and the
// kit's files taken from standard input, the folder said, the probe run under timeout 30, the
// folder removed.
FrameBody verifyScriptBody(const std::vector<std::string>& kitPaths,
                           const std::vector<std::string>& probeAbis);

// The input after the script, a piece at a time: the probe read from probeFd as it goes, then
// each of the kit's files, each in base64 lines ended by a line ".". probeFd and kit must
// outlive it.
PhoneInput verifyPayload(int probeFd, const VerifyKit* kit);

// The first difference between the phone's {"result", "record"} and the kit's, in words; ""
// when they are equal.
std::string firstDifference(const nlohmann::ordered_json& phone,
                            const nlohmann::ordered_json& expected);

// 0 when the phone's query returns 0 and, with a kit, matches it; 1 otherwise or when the phone
// cannot be reached or run the probe; 2 for a kit or probe that cannot be read.
int runVerify(const VerifyRequest& request);

#endif  // TOOLS_OAL_CPUINFO_PHONE_VERIFY_H_
