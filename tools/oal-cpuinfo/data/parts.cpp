// SPDX-License-Identifier: Apache-2.0
#include "data/parts.h"

#include <strings.h>

#include <algorithm>
#include <iterator>

namespace {

// Made at build time from arm-parts.tsv.
const CoreFacts kParts[] = {
#include "parts_table.inc"
};

}  // namespace

const CoreFacts* coreFacts(uint32_t implementer, uint32_t part) {
  for (const CoreFacts& p : kParts) {
    if (p.implementer == implementer && p.part == part) return &p;
  }
  return nullptr;
}

const CoreFacts* coreNamed(std::string_view name) {
  for (const CoreFacts& p : kParts) {
    // The length check first: strncasecmp alone would take "cortex-a5" for "Cortex-A55".
    if (std::char_traits<char>::length(p.core) == name.size() &&
        strncasecmp(p.core, name.data(), name.size()) == 0) {
      return &p;
    }
  }
  return nullptr;
}

const char* classCode(CoreClass c) {
  switch (c) {
    case CoreClass::kLittle: return "little";
    case CoreClass::kBig: return "big";
    case CoreClass::kPrime: return "prime";
    case CoreClass::kNone: break;
  }
  return "-";
}

int classRank(CoreClass c) {
  switch (c) {
    case CoreClass::kLittle: return 1;
    case CoreClass::kBig: return 2;
    case CoreClass::kPrime: return 3;
    case CoreClass::kNone: break;
  }
  return 0;
}

std::string partName(uint32_t implementer, uint32_t part) {
  const CoreFacts* p = coreFacts(implementer, part);
  return p != nullptr ? std::string(p->vendor) + " " + p->core : std::string();
}

std::string coreName(uint32_t implementer, uint32_t part) {
  const CoreFacts* p = coreFacts(implementer, part);
  return p != nullptr ? std::string(p->core) : std::string();
}

bool cortexNumberBorne(int32_t number) {
  return std::any_of(std::begin(kParts), std::end(kParts),
                     [&](const CoreFacts& p) { return p.cortex == number; });
}
