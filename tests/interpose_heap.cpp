// SPDX-License-Identifier: Apache-2.0
// This program's own malloc, calloc and realloc count what libc allocates while a query runs,
// and its fopen (oal-interpose-stdio) counts the opens: one FILE for each fopen and nothing else. A
// stdio buffer of libc's own would show as one more allocation of the file system's block size, and
// glibc calls fstat only to size that buffer.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "jpeg_oal.h"
#include "support/interpose.h"
#include "support/kernel_tree.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OAL_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OAL_OWN_ALLOCATOR 1
#endif
#endif

namespace {

bool recording = false;
std::vector<size_t> allocations;  // sizes, while recording
int opens = 0;                    // fopen calls, while recording

}  // namespace

#ifndef OAL_OWN_ALLOCATOR
namespace {

void note(size_t size) {
  if (!recording) return;
  recording = false;  // the vector's own growth is ours
  allocations.push_back(size);
  recording = true;
}

}  // namespace

// glibc's own allocator, under the names it exports for this.
extern "C" void* __libc_malloc(size_t size);                // NOLINT(bugprone-reserved-identifier)
extern "C" void* __libc_calloc(size_t count, size_t size);  // NOLINT(bugprone-reserved-identifier)
extern "C" void* __libc_realloc(void* block, size_t size);  // NOLINT(bugprone-reserved-identifier)

extern "C" void* malloc(size_t size) {
  note(size);
  return __libc_malloc(size);
}

// The parameters are named as libc's declarations name them.
extern "C" void* calloc(size_t nmemb, size_t size) {
  note(nmemb * size);
  return __libc_calloc(nmemb, size);
}

extern "C" void* realloc(void* ptr, size_t size) {
  note(size);
  return __libc_realloc(ptr, size);
}
#endif

namespace {

class InterposeHeapTest : public KernelTreeTest {
 protected:
  void SetUp() override {
    KernelTreeTest::SetUp();
    setStdioHooks({.opened = [](const char*, FILE*) { opens += recording ? 1 : 0; }});
  }
  void TearDown() override {
    setStdioHooks({});
    KernelTreeTest::TearDown();
  }
};

TEST_F(InterposeHeapTest, QueryAllocatesNoStdioBufferOfLibcs) {
#ifdef OAL_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator stands in for libc's";
#endif
  ScopedPaths sample(deviceDir("sample"));
  VCodecCPUInfo info;
  allocations.clear();
  allocations.reserve(64);
  opens = 0;
  recording = true;
  const int32_t rc = VCodecQueryCPUInfo(&info);
  recording = false;
  EXPECT_EQ(0, rc);
  EXPECT_GT(opens, 0);
  EXPECT_EQ(static_cast<size_t>(opens), allocations.size()) << "more than one FILE per fopen";
  for (size_t size : allocations) EXPECT_LT(size, 1024u) << "a buffer of " << size << " bytes";
}

}  // namespace
