// SPDX-License-Identifier: Apache-2.0
// Writing below a folder that the tool fills: a capture, an overlay.
#ifndef TOOLS_OAL_CPUINFO_FOLDER_H_
#define TOOLS_OAL_CPUINFO_FOLDER_H_

#include <string>

// Whether dir is absent or an empty folder; otherwise why says what it is.
bool emptyOrAbsent(const std::string& dir, std::string& why);

// mkdir -p; false with errno when something other than a folder is in the way.
bool makeDirs(const std::string& path);

// Written whole under a temporary name, then renamed: a file is there complete or not at all.
// False with errno (ENOSPC for a full disk) when it is not.
bool writeWhole(const std::string& path, const std::string& bytes);

#endif  // TOOLS_OAL_CPUINFO_FOLDER_H_
