// SPDX-License-Identifier: Apache-2.0
// Text from outside (a tree's names and files, a phone's words) made safe for a terminal.
#ifndef TOOLS_OAL_CPUINFO_PRINTABLE_H_
#define TOOLS_OAL_CPUINFO_PRINTABLE_H_

#include <string>
#include <string_view>

// text with every control character and every byte that is not part of valid UTF-8 escaped:
// \n, \r, \t and \e by name, any other as \xNN (each byte of a C1 control, U+0080 to U+009F,
// too). Printable ASCII and valid UTF-8 stay as they are.
std::string printable(std::string_view text);

#endif  // TOOLS_OAL_CPUINFO_PRINTABLE_H_
