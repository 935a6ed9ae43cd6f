// SPDX-License-Identifier: Apache-2.0
#include "facts/identity.h"

#include <stdlib.h>

#include <algorithm>
#include <vector>

namespace {

// Takes two answers from what a capture holds: the phone's identity values, copied by key through
// kIdentityFields, and whether the phone runs arm64 code. arm64Of asks the ABI list first and
// turns to the cpuinfo text only when that list is absent or blank, so the two sources are never
// mixed. Both functions start from an empty result, and a source that tells nothing leaves it
// empty.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The items of a comma-separated list, each trimmed.
std::vector<std::string> items(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  // The test is <= so that what follows the last comma counts as an item: "a,b," gives "a", "b"
  // and "", and an empty list gives one empty item.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    out.push_back(trimmed(list.substr(start, comma - start)));
    start = comma + 1;
  }
  return out;
}

// 8 and above are ARMv8 and later; an arm64 kernel may also say AArch64. Null for a word
// that is neither, which tells nothing.
std::optional<bool> is64(const std::string& architecture) {
  if (architecture == "AArch64") return true;
  char* end = nullptr;
  const long value = strtol(architecture.c_str(), &end, 10);
  // The whole word must be a number: "7" passes, while "7x" and an empty word tell nothing.
  if (end == architecture.c_str() || *end != '\0') return std::nullopt;
  return value >= 8;
}

}  // namespace

DeviceIdentity identityOf(const std::optional<CaptureList>& capture) {
  DeviceIdentity identity;
  if (!capture) return identity;
  for (const auto& [key, value] : capture->device) {
    for (const IdentityField& field : kIdentityFields) {
      // An empty value is skipped, so the field stays absent; when a key comes twice, the later
      // value wins.
      if (key == field.key && !value.empty()) identity.*field.value = value;
    }
  }
  return identity;
}

namespace {

// The distinct values of /proc/cpuinfo's "CPU architecture" lines that tell a width, in order,
// and whether any says 64-bit.
std::vector<std::string> architectures(const std::string& cpuinfo, bool& any64) {
  std::vector<std::string> seen;
  size_t start = 0;
  while (start < cpuinfo.size()) {
    size_t end = cpuinfo.find('\n', start);
    if (end == std::string::npos) end = cpuinfo.size();
    const std::string line = cpuinfo.substr(start, end - start);
    start = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string::npos || trimmed(line.substr(0, colon)) != "CPU architecture") {
      continue;
    }
    const std::string value = trimmed(line.substr(colon + 1));
    const std::optional<bool> wide = is64(value);
    // Words without a width stay out of seen too, so an empty seen means unknown and not 32-bit.
    if (!wide) continue;
    any64 = any64 || *wide;
    if (std::find(seen.begin(), seen.end(), value) == seen.end()) seen.push_back(value);
  }
  return seen;
}

}  // namespace

Arm64Fact arm64Of(const std::optional<std::string>& abilist,
                  const std::optional<std::string>& cpuinfo) {
  Arm64Fact fact;
  if (abilist && !trimmed(*abilist).empty()) {
    fact.from = Arm64Fact::From::kAbilist;
    fact.seen = trimmed(*abilist);
    // From here the answer is definite: a list without arm64-v8a is a no, whatever cpuinfo says.
    fact.ok = false;
    for (const std::string& abi : items(*abilist)) {
      if (abi == "arm64-v8a") fact.ok = true;
    }
    return fact;
  }
  if (!cpuinfo) return fact;
  bool any64 = false;
  const std::vector<std::string> seen = architectures(*cpuinfo, any64);
  if (seen.empty()) return fact;
  fact.from = Arm64Fact::From::kCpuinfo;
  // One 64-bit line is enough: blocks that say 7 and 8 give ok true and seen "7, 8".
  fact.ok = any64;
  for (const std::string& s : seen) fact.seen += (fact.seen.empty() ? "" : ", ") + s;
  return fact;
}
