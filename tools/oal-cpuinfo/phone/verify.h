// SPDX-License-Identifier: Apache-2.0
// verify: the library's query run on the phone itself by the probe, sent with the kit's files
// over one adb shell session, and compared with what the kit expects.
#ifndef TOOLS_OAL_CPUINFO_PHONE_VERIFY_H_
#define TOOLS_OAL_CPUINFO_PHONE_VERIFY_H_

#include <stdint.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "phone/phone_session.h"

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

// What a probe's ELF header says it runs on: the class and e_machine, and the Android ABIs
// that execute such a program (none for a machine no Android runs).
struct ProbeElf {
  bool elf = false;  // a whole ELF identification and e_machine
  int bits = 0;      // 32 or 64 by e_ident's class; 0 for another class
  unsigned machine = 0;
  bool big_endian = false;
  std::vector<std::string> abis;
};
ProbeElf probeElf(const std::string& bytes);

// Whether the phone, by its ABI and ABI list (comma-separated), executes the program.
bool probeFits(const ProbeElf& probe, const std::string& abi, const std::string& abiList);

// The phone session's body: the phone's ABI, ABI list and domain asked, stale oal-verify.*
// folders removed, and only where the ABI fits one of probeAbis, the probe and the kit's files
// taken from standard input, the folder said, the probe run under timeout 30, the folder
// removed.
std::string verifyScriptBody(const std::vector<std::string>& kitPaths,
                             const std::vector<std::string>& probeAbis);

// The input after the script, a piece at a time: the probe read from probeFd as it goes, then
// each of the kit's files, each in base64 lines ended by a line ".". probeFd and kit must
// outlive it.
PhoneInput verifyPayload(int probeFd, const VerifyKit* kit);

// The first difference between the phone's {"result", "record"} and the kit's, in words; ""
// when they are equal.
std::string firstDifference(const nlohmann::ordered_json& phone,
                            const nlohmann::ordered_json& expected);

// The probe for an ABI: beside the installed tool (libexec/oal-cpuinfo), or in its build tree.
// "" when there is none, or when the ABI is not a plain name.
std::string probeForAbi(const std::string& abi);

// What verify found on the phone.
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

// 0 when the phone's query returns 0 and, with a kit, matches it; 1 otherwise or when the phone
// cannot be reached or run the probe; 2 for a kit or probe that cannot be read.
int runVerify(const VerifyRequest& request);

#endif  // TOOLS_OAL_CPUINFO_PHONE_VERIFY_H_
