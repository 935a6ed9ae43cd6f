// SPDX-License-Identifier: Apache-2.0
#include <errno.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "jpeg_oal.h"

namespace {

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, jpeg_queryOAL(1, 152, &oal_)); }
  jpeg_oal_funcs oal_;
};

void* returnsItsArgument(void* arg) { return arg; }

TEST_F(ServicesTest, ThreadsIgnoreAttributesAndStayJoinable) {
  pthread_attr_t attr;
  ASSERT_EQ(0, pthread_attr_init(&attr));
  ASSERT_EQ(0, pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED));
  ASSERT_EQ(0, pthread_attr_setstacksize(&attr, static_cast<size_t>(PTHREAD_STACK_MIN)));
  int token = 0;
  pthread_t thread;
  ASSERT_EQ(0, oal_.oal_pthread_create(&thread, &attr, returnsItsArgument, &token));
  pthread_attr_destroy(&attr);
  void* result = nullptr;
  ASSERT_EQ(0, oal_.oal_pthread_join(thread, &result));
  EXPECT_EQ(&token, result);
}

TEST_F(ServicesTest, JoinReportsThePlatformsError) {
  pthread_t thread;
  ASSERT_EQ(0, oal_.oal_pthread_create(&thread, nullptr, returnsItsArgument, nullptr));
  ASSERT_EQ(0, oal_.oal_pthread_join(thread, nullptr));
  EXPECT_EQ(EDEADLK, oal_.oal_pthread_join(pthread_self(), nullptr));
}

// A queue of work guarded by the table's mutex and condition variables.
struct Queue {
  jpeg_oal_funcs* oal;
  pthread_mutex_t mutex;
  pthread_cond_t ready;  // work was added, or the producer is done
  pthread_cond_t idle;   // a worker finished a block
  std::vector<int> blocks;
  bool done = false;
  int handled = 0;
  long sum = 0;
};

void* consume(void* arg) {
  Queue* q = static_cast<Queue*>(arg);
  q->oal->oal_pthread_mutex_lock(&q->mutex);
  for (;;) {
    while (q->blocks.empty() && !q->done) q->oal->oal_pthread_cond_wait(&q->ready, &q->mutex);
    if (q->blocks.empty()) break;
    q->sum += q->blocks.back();
    q->blocks.pop_back();
    ++q->handled;
    q->oal->oal_pthread_cond_signal(&q->idle);
  }
  q->oal->oal_pthread_mutex_unlock(&q->mutex);
  return nullptr;
}

TEST_F(ServicesTest, ProducerAndConsumersShareWorkThroughTheTable) {
  Queue q;
  q.oal = &oal_;
  ASSERT_EQ(0, oal_.oal_pthread_mutex_init(&q.mutex, nullptr));
  ASSERT_EQ(0, oal_.oal_pthread_cond_init(&q.ready, nullptr));
  ASSERT_EQ(0, oal_.oal_pthread_cond_init(&q.idle, nullptr));
  pthread_t workers[3];
  for (pthread_t& w : workers) ASSERT_EQ(0, oal_.oal_pthread_create(&w, nullptr, consume, &q));
  long want = 0;
  for (int block = 1; block <= 200; ++block) {
    ASSERT_EQ(0, oal_.oal_pthread_mutex_lock(&q.mutex));
    q.blocks.push_back(block);
    want += block;
    ASSERT_EQ(0, oal_.oal_pthread_cond_signal(&q.ready));
    ASSERT_EQ(0, oal_.oal_pthread_mutex_unlock(&q.mutex));
  }
  ASSERT_EQ(0, oal_.oal_pthread_mutex_lock(&q.mutex));
  while (q.handled < 200) ASSERT_EQ(0, oal_.oal_pthread_cond_wait(&q.idle, &q.mutex));
  q.done = true;
  ASSERT_EQ(0, oal_.oal_pthread_cond_broadcast(&q.ready));
  ASSERT_EQ(0, oal_.oal_pthread_mutex_unlock(&q.mutex));
  for (pthread_t w : workers) ASSERT_EQ(0, oal_.oal_pthread_join(w, nullptr));
  EXPECT_EQ(want, q.sum);
  EXPECT_EQ(0, oal_.oal_pthread_cond_destroy(&q.idle));
  EXPECT_EQ(0, oal_.oal_pthread_cond_destroy(&q.ready));
  EXPECT_EQ(0, oal_.oal_pthread_mutex_destroy(&q.mutex));
}

TEST_F(ServicesTest, MutexAttributesArePassedOn) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer reports the deliberate second lock";
#endif
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  pthread_mutex_t mutex;
  ASSERT_EQ(0, oal_.oal_pthread_mutex_init(&mutex, &attr));
  pthread_mutexattr_destroy(&attr);
  ASSERT_EQ(0, oal_.oal_pthread_mutex_lock(&mutex));
  EXPECT_EQ(EDEADLK, oal_.oal_pthread_mutex_lock(&mutex));
  EXPECT_EQ(0, oal_.oal_pthread_mutex_unlock(&mutex));
  EXPECT_EQ(EPERM, oal_.oal_pthread_mutex_unlock(&mutex));
  EXPECT_EQ(0, oal_.oal_pthread_mutex_destroy(&mutex));
}

void* tidOfThisThread(void* out) {
  *static_cast<int64_t*>(out) = jpeg_oal_gettid();
  return nullptr;
}

// The codec's target numbers the call 178; elsewhere the platform's own number stands in.
#if defined(__aarch64__)
constexpr long kGettidCall = 178;
#else
constexpr long kGettidCall = SYS_gettid;
#endif

TEST_F(ServicesTest, GettidIsTheKernelThreadId) {
  EXPECT_EQ(static_cast<int64_t>(syscall(kGettidCall)), oal_.oal_gettid());
  EXPECT_EQ(static_cast<int64_t>(syscall(SYS_gettid)), oal_.oal_gettid());
  EXPECT_EQ(oal_.oal_gettid(), jpeg_oal_gettid());
  EXPECT_EQ(static_cast<int64_t>(getpid()), oal_.oal_gettid());  // gtest runs on the main thread
  int64_t other = 0;
  pthread_t thread;
  ASSERT_EQ(0, oal_.oal_pthread_create(&thread, nullptr, tidOfThisThread, &other));
  ASSERT_EQ(0, oal_.oal_pthread_join(thread, nullptr));
  EXPECT_GT(other, 0);
  EXPECT_NE(oal_.oal_gettid(), other);
}

// Nothing is cached per thread: a child after fork() has a thread id of its own, even when its
// parent asked for its own first.
TEST_F(ServicesTest, GettidInAForkedChildIsTheChildsOwn) {
  const int64_t parent = oal_.oal_gettid();
  const pid_t child = fork();
  if (child == 0) {
    const int64_t mine = jpeg_oal_gettid();
    _exit(mine == static_cast<int64_t>(syscall(SYS_gettid)) && mine != parent ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the child reported its parent's thread id";
}

TEST_F(ServicesTest, BindsTheCallingThreadToCpuZero) {
  cpu_set_t saved;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof saved, &saved));
  if (!CPU_ISSET(0, &saved)) GTEST_SKIP() << "CPU 0 is not ours to run on";
  ASSERT_EQ(0, oal_.oal_binding_core(0, 0x1));
  cpu_set_t now;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof now, &now));
  EXPECT_EQ(1, CPU_COUNT(&now));
  EXPECT_TRUE(CPU_ISSET(0, &now));
  EXPECT_EQ(0, sched_setaffinity(0, sizeof saved, &saved));
}

TEST_F(ServicesTest, BindingFailureComesBackAsThePlatformSetIt) {
  errno = 0;
  EXPECT_EQ(-1, oal_.oal_binding_core(0, 0));
  EXPECT_EQ(EINVAL, errno);
}

TEST_F(ServicesTest, MemoryServicesPassThrough) {
  unsigned char* block = static_cast<unsigned char*>(oal_.oal_malloc(64));
  ASSERT_NE(nullptr, block);
  unsigned char* copy = static_cast<unsigned char*>(oal_.oal_malloc(64));
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(block, oal_.oal_memset(block, 0x1C3, 64));  // only the low byte is the fill
  EXPECT_EQ(copy, oal_.oal_memcpy(copy, block, 64));
  for (int k = 0; k < 64; ++k) ASSERT_EQ(0xC3, copy[k]) << k;
  oal_.oal_free(copy);
  oal_.oal_free(block);
}

}  // namespace
