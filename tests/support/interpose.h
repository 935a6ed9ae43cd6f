// SPDX-License-Identifier: Apache-2.0
// What the interposition programs share. Each defines libc functions of its own, which the
// library's calls reach through the dynamic symbol table, and forwards them to the definitions
// that they hide.
#ifndef TESTS_SUPPORT_INTERPOSE_H_
#define TESTS_SUPPORT_INTERPOSE_H_

#include <dlfcn.h>

// The definition of name that this program's own one hides.
template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

#endif  // TESTS_SUPPORT_INTERPOSE_H_
