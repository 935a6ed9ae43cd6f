// SPDX-License-Identifier: Apache-2.0
#include <stdio.h>

#include "support/interpose.h"

namespace {

StdioHooks hooks;

}  // namespace

void setStdioHooks(const StdioHooks& next) { hooks = next; }

extern "C" FILE* fopen(const char* path, const char* mode) {
  static const auto real = nextDefinition<FILE* (*)(const char*, const char*)>("fopen");
  FILE* file = real(path, mode);
  if (hooks.opened != nullptr) hooks.opened(path, file);
  return file;
}

extern "C" int fclose(FILE* file) {
  static const auto real = nextDefinition<int (*)(FILE*)>("fclose");
  if (hooks.closing != nullptr) hooks.closing(file);
  return real(file);
}
