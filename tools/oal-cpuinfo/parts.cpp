// SPDX-License-Identifier: Apache-2.0
#include "parts.h"

namespace {

struct Part {
  uint32_t implementer, part;
  const char* vendor;
  const char* core;
};

// Made at build time from arm-parts.tsv.
const Part kParts[] = {
#include "parts_table.inc"
};

}  // namespace

std::string partName(uint32_t implementer, uint32_t part) {
  for (const Part& p : kParts) {
    if (p.implementer == implementer && p.part == part) return std::string(p.vendor) + " " + p.core;
  }
  return "";
}

std::string coreName(uint32_t implementer, uint32_t part) {
  for (const Part& p : kParts) {
    if (p.implementer == implementer && p.part == part) return p.core;
  }
  return "";
}
