// SPDX-License-Identifier: Apache-2.0
// Published names of CPU parts, for display only: the library never sees this table.
#ifndef TOOLS_OAL_CPUINFO_PARTS_H_
#define TOOLS_OAL_CPUINFO_PARTS_H_

#include <stdint.h>

#include <string>

// "Arm Cortex-A55" for implementer 0x41 and part 0xd05; "" for a part not listed.
std::string partName(uint32_t implementer, uint32_t part);

// "Cortex-A510" alone; "" for a part not listed.
std::string coreName(uint32_t implementer, uint32_t part);

#endif  // TOOLS_OAL_CPUINFO_PARTS_H_
