// SPDX-License-Identifier: Apache-2.0
// Text from outside (a tree's names and files, a phone's words) made safe for a terminal.
#ifndef TOOLS_OAL_CPUINFO_FILES_PRINTABLE_H_
#define TOOLS_OAL_CPUINFO_FILES_PRINTABLE_H_

#include <string>
#include <string_view>

// text with every control character and every byte that is not part of valid UTF-8 escaped:
// \n, \r, \t and \e by name, any other as \xNN (each byte of a C1 control, U+0080 to U+009F,
// too). Printable ASCII and valid UTF-8 stay as they are.
std::string printable(std::string_view text);

// printable(text), and past most characters only its first and last keep of them with "..."
// between: a name thousands of characters long still fits a line, or a picture's width.
std::string printableShort(std::string_view text, size_t most = 300, size_t keep = 120);

#endif  // TOOLS_OAL_CPUINFO_FILES_PRINTABLE_H_
