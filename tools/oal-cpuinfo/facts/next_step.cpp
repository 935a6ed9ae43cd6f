// SPDX-License-Identifier: Apache-2.0
#include "facts/next_step.h"

// Builds the plan command to paste after a failed query, quoting the root so that the shell takes
// it as one word; a single quote inside closes the quoting, stands escaped, and opens it again.
std::string shellWord(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_./:@%+=,-") == std::string::npos;
  if (plain) return word;
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::optional<std::string> nextStep(const Report& report, const std::string& root) {
  if (report.result == 0) return std::nullopt;
  return root.empty() ? "oal-cpuinfo plan" : "oal-cpuinfo plan --root " + shellWord(root);
}
