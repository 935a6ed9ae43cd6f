// SPDX-License-Identifier: Apache-2.0
#include <stdio.h>

#include "support/interpose.h"

namespace {

StdioHooks hooks;

}  // namespace

void setStdioHooks(const StdioHooks& set) { hooks = set; }

// The parameters are named as libc's declarations name them.
extern "C" FILE* fopen(const char* filename, const char* modes) {
  static const auto real = nextDefinition<FILE* (*)(const char*, const char*)>("fopen");
  FILE* file = real(filename, modes);
  if (hooks.opened != nullptr) hooks.opened(filename, file);
  return file;
}

extern "C" int fclose(FILE* stream) {
  static const auto real = nextDefinition<int (*)(FILE*)>("fclose");
  if (hooks.closing != nullptr) hooks.closing(stream);
  return real(stream);
}
