// SPDX-License-Identifier: Apache-2.0
// What every fuzz target shares. An input is a header, then records separated by 0xFF bytes
// (which kernel text never holds); a record's first byte picks one of the target's files
// (modulo their number) and the rest is that file's text. Files no record names do not exist.
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H_
#define TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "jpeg_oal.h"

// Defined by each target: the kernel paths its input fills, as the path tables name them.
std::vector<std::string> fuzzFiles();

// Defined by each target: the header of a seed made from a device's tree (re-rooted already).
std::string fuzzSeedHeader();

// Writes the input's files into the fuzzing tree, every path entry pointing into it, and
// returns the header.
std::string loadInput(const uint8_t* data, size_t size);

// Whether the input gave file k of fuzzFiles(), as taken before the entries were re-rooted.
bool hasFile(size_t k);

// A record with guard words on both sides, all filled with a pattern before each call.
struct GuardedRecord {
  uint32_t before[16];
  VCodecCPUInfo info;
  uint32_t after[16];
};
inline constexpr uint32_t kPattern = 0xA5A5A5A5u;
void fillPattern(GuardedRecord& record);
bool guardsIntact(const GuardedRecord& record);
bool keepsPattern(const void* field, size_t bytes);

// The header's first byte as a signed count, then up to four masks.
void applyHeader(const std::string& header, VCodecCPUInfo& info);

int openDescriptorCount();

// Calls stage on the record and checks that it left no descriptor open and both guards
// intact; returns its result.
int32_t callChecked(int32_t (*stage)(VCodecCPUInfo*), GuardedRecord& record);

// A seed's header: the cluster count that the topology stage reads from the tree, and with
// masks, its masks too.
std::string topologyHeader(bool masks);

#define FUZZ_CHECK(cond)                                                       \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      abort();                                                                 \
    }                                                                          \
  } while (0)

#endif  // TESTS_FUZZ_FUZZ_SUPPORT_H_
