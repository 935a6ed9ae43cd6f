// SPDX-License-Identifier: Apache-2.0
// Shared by the kernel-file readers; never installed.
#ifndef CPUINFO_KERNEL_FILE_H_
#define CPUINFO_KERNEL_FILE_H_

#include <stdint.h>
#include <stdio.h>

#include <cstddef>

#include "jpeg_oal.h"

// A kernel file opened for reading and closed on every way out of its scope.
// The buffer is ours: otherwise stdio would allocate one and stat the file.
class KernelFile {
 public:
  explicit KernelFile(const char* path) : file_(path != nullptr ? fopen(path, "r") : nullptr) {
    if (file_ != nullptr) setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
  }
  ~KernelFile() {
    if (file_ != nullptr) fclose(file_);
  }
  KernelFile(const KernelFile&) = delete;
  KernelFile& operator=(const KernelFile&) = delete;
  explicit operator bool() const { return file_ != nullptr; }
  FILE* get() const { return file_; }

 private:
  FILE* file_;
  char buffer_[4096];
};

// The entry of a path table, or null past either end, so that an out-of-range CPU or cluster
// takes the same path as a missing file.
template <size_t N>
inline const char* pathEntry(const char* const (&table)[N], int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < N ? table[index] : nullptr;
}

// Reads up to 32 decimal values into row, counting each in count; stops at the first that
// does not convert. Entries past the last value keep what they held.
inline void readValueList(FILE* file, int32_t* row, int32_t* count) {
  for (int32_t j = 0; j < VCODEC_MAX_OPP_NUM; ++j) {
    if (fscanf(file, "%d", &row[j]) != 1) return;
    ++*count;
  }
}

#endif  // CPUINFO_KERNEL_FILE_H_
