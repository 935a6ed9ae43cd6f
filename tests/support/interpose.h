// SPDX-License-Identifier: Apache-2.0
// What the interposition programs share. Each defines libc functions of its own, which the
// library's calls reach through the dynamic symbol table, and forwards them to the definitions
// that they hide.
#ifndef TESTS_SUPPORT_INTERPOSE_H_
#define TESTS_SUPPORT_INTERPOSE_H_

#include <dlfcn.h>
#include <stdio.h>

// The definition of name that this program's own one hides.
template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// A program linked with oal-interpose-stdio has its own fopen and fclose: each calls the real one
// and tells the hooks that are set, opened after fopen (file is null when it failed) and closing
// before fclose.
struct StdioHooks {
  void (*opened)(const char* path, FILE* file) = nullptr;
  void (*closing)(FILE* file) = nullptr;
};
void setStdioHooks(const StdioHooks& set);

#endif  // TESTS_SUPPORT_INTERPOSE_H_
