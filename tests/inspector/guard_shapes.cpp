// SPDX-License-Identifier: Apache-2.0
// The tool's reader of /proc/cpuinfo on one text, printed as IDENTITY, or the guard's verdict
// on a capture and a phone; guard_shapes.c does the same with the kit's C.
// usage: guard_shapes_cpp identity FILE | match CAPTURE PHONE
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "plan/kit_guard.h"

namespace {

std::optional<std::string> slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "identity") == 0) {
    const std::optional<std::string> text = slurp(argv[2]);
    if (!text) return 1;
    fputs(identityText(cpuinfoView(*text)).c_str(), stdout);
    return 0;
  }
  if (argc == 4 && strcmp(argv[1], "match") == 0) {
    const std::optional<std::string> capture = slurp(argv[2]);
    const std::optional<std::string> phone = slurp(argv[3]);
    if (!capture || !phone) return 1;
    puts(sameCpus(cpuinfoView(*capture), cpuinfoView(*phone)) ? "match" : "other");
    return 0;
  }
  fprintf(stderr, "usage: guard_shapes_cpp identity FILE | match CAPTURE PHONE\n");
  return 2;
}
