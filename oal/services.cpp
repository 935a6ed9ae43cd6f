// SPDX-License-Identifier: Apache-2.0
// The platform services behind the table: thin forwards that add no check, log or retry.
#include <android/log.h>
#include <pthread.h>
#include <sched.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "jpeg_oal.h"

#if defined(__aarch64__)
static_assert(SYS_gettid == 178, "the codec's platform numbers gettid 178");
#endif
// Core binding hands the kernel a set of 1024 CPUs.
static_assert(sizeof(cpu_set_t) == 128, "cpu_set_t is not 128 bytes");

namespace {

constexpr char kLogTag[] = "libjpeg-mirel-oal";

}  // namespace

int32_t jpeg_oal_printlog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t result = __android_log_vprint(ANDROID_LOG_DEBUG, kLogTag, format, args);
  va_end(args);
  return result;
}

// Threads get default attributes, so every one of them can be joined.
int32_t jpeg_oal_pthread_create(pthread_t* thread, const pthread_attr_t* /*attr*/,
                                void* (*start_routine)(void*), void* arg) {
  return pthread_create(thread, nullptr, start_routine, arg);
}

int32_t jpeg_oal_pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr) {
  return pthread_mutex_init(mutex, attr);
}

int32_t jpeg_oal_pthread_mutex_lock(pthread_mutex_t* mutex) { return pthread_mutex_lock(mutex); }

int32_t jpeg_oal_pthread_mutex_unlock(pthread_mutex_t* mutex) {
  return pthread_mutex_unlock(mutex);
}

int32_t jpeg_oal_pthread_mutex_destroy(pthread_mutex_t* mutex) {
  return pthread_mutex_destroy(mutex);
}

int32_t jpeg_oal_pthread_cond_init(pthread_cond_t* cond, const pthread_condattr_t* attr) {
  return pthread_cond_init(cond, attr);
}

int32_t jpeg_oal_pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
  return pthread_cond_wait(cond, mutex);
}

int32_t jpeg_oal_pthread_cond_broadcast(pthread_cond_t* cond) {
  return pthread_cond_broadcast(cond);
}

int32_t jpeg_oal_pthread_cond_signal(pthread_cond_t* cond) { return pthread_cond_signal(cond); }

int32_t jpeg_oal_pthread_cond_destroy(pthread_cond_t* cond) { return pthread_cond_destroy(cond); }

int32_t jpeg_oal_pthread_join(pthread_t thread, void** retval) {
  return pthread_join(thread, retval);
}

int64_t jpeg_oal_gettid(void) { return syscall(SYS_gettid); }

// The mask fills the first 64-bit word of the set, zero-extended: CPUs 32 and up stay clear.
int32_t jpeg_oal_binding_core(int32_t tid, uint32_t mask) {
  cpu_set_t set;
  memset(&set, 0, sizeof set);
  const uint64_t word = mask;
  memcpy(&set, &word, sizeof word);
  return sched_setaffinity(tid, sizeof set, &set);
}

void* jpeg_oal_malloc(size_t size) { return malloc(size); }

void jpeg_oal_free(void* ptr) { free(ptr); }

void* jpeg_oal_memset(void* dst, int32_t value, size_t size) { return memset(dst, value, size); }

void* jpeg_oal_memcpy(void* dst, const void* src, size_t size) { return memcpy(dst, src, size); }
