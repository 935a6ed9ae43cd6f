// SPDX-License-Identifier: Apache-2.0
// Published facts about CPU parts, for display and for naming cores on the command line: the
// library never sees this table.
#ifndef TOOLS_OAL_CPUINFO_DATA_PARTS_H_
#define TOOLS_OAL_CPUINFO_DATA_PARTS_H_

#include <stdint.h>

#include <string>
#include <string_view>

// A core's published class in phones; kNone for cores not found in phones (Neoverse, AE, A65).
enum class CoreClass { kNone, kLittle, kBig, kPrime };

struct CoreFacts {
  uint32_t implementer;
  uint32_t part;
  const char* vendor;  // "Arm"
  const char* core;    // "Cortex-A78"
  CoreClass core_class;
  int32_t cortex;  // the number in its own Cortex-A name (78); 0 for none
  int32_t base;    // a semi-custom core's Cortex-A design (76); 0 for none
};

// The row of a part; nullptr for a part not listed.
const CoreFacts* coreFacts(uint32_t implementer, uint32_t part);
// The row whose core name is name, letter case aside ("cortex-a55"); nullptr for none. Where
// several rows bear the name (Cortex-A17 is two parts), the first.
const CoreFacts* coreNamed(std::string_view name);
// "little", "big", "prime", "-".
const char* classCode(CoreClass c);
// Higher is more capable: kNone orders nothing and compares as unknown (callers check it).
int classRank(CoreClass c);  // little 1, big 2, prime 3, none 0

// Whether some Cortex-A core's name bears the number: a stand-in should not look like one.
bool cortexNumberBorne(int32_t number);

// "Arm Cortex-A55" for implementer 0x41 and part 0xd05; "" for a part not listed.
std::string partName(uint32_t implementer, uint32_t part);

// "Cortex-A510" alone; "" for a part not listed.
std::string coreName(uint32_t implementer, uint32_t part);

#endif  // TOOLS_OAL_CPUINFO_DATA_PARTS_H_
