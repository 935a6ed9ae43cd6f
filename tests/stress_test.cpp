// SPDX-License-Identifier: Apache-2.0
// The whole interface from 16 threads at once for a few seconds: every record must equal the one
// that a single-threaded query gives on the same tree.
#include <gtest/gtest.h>
#include <sched.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "jpeg_oal.h"
#include "support/kernel_tree.h"
#include "support/records.h"

namespace {

constexpr size_t kThreads = 16;
constexpr auto kDuration = std::chrono::seconds(3);

// What one query on the tree gives, taken before the threads start.
struct Expected {
  VCodecCPUInfo record;
  int32_t models[8];
};

// A hand-off through the table: the helper thread signals once it has seen the flag, and
// returns where it wrote its thread id.
struct Handoff {
  jpeg_oal_funcs* oal = nullptr;
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool asked = false;
  bool answered = false;
  int64_t helperTid = 0;
};

void* answer(void* arg) {
  Handoff* h = static_cast<Handoff*>(arg);
  h->oal->oal_pthread_mutex_lock(&h->mutex);
  while (!h->asked) h->oal->oal_pthread_cond_wait(&h->cond, &h->mutex);
  h->answered = true;
  h->helperTid = jpeg_oal_gettid();
  h->oal->oal_pthread_cond_broadcast(&h->cond);
  h->oal->oal_pthread_mutex_unlock(&h->mutex);
  return &h->helperTid;
}

struct Worker {
  const Expected* expected = nullptr;
  uint32_t allowed = 0;  // CPUs this process may run on, as a mask
  std::atomic<bool>* stop = nullptr;
  long rounds = 0;
  std::vector<std::string> faults;
};

void fault(Worker& w, const std::string& what) {
  if (w.faults.size() < 8) w.faults.push_back(what);
}

// A difference from the expected record, with every field that differs.
void compare(Worker& w, const char* what, const VCodecCPUInfo& got) {
  if (const auto same = RecordsEqual("expected", what, w.expected->record, got); !same) {
    fault(w, same.message());
  }
}

// The query by slot and by name, one model and the ranking.
void query(Worker& w, const jpeg_oal_funcs& oal) {
  VCodecCPUInfo bySlot;
  VCodecCPUInfo byName;
  memset(&bySlot, 0x5A, sizeof bySlot);
  memset(&byName, 0xA5, sizeof byName);
  if (oal.oal_query_cpu_info(&bySlot) != 0) fault(w, "query through slot 14");
  if (VCodecQueryCPUInfo(&byName) != 0) fault(w, "query by name");
  compare(w, "slot 14's", bySlot);
  compare(w, "the named", byName);

  const int32_t cpu = static_cast<int32_t>(w.rounds % 8);
  if (getProcessor(cpu) != w.expected->models[cpu]) fault(w, "getProcessor differs");

  VCodecCPUInfo ranked = w.expected->record;
  memset(ranked.capacity, 0, sizeof ranked.capacity);
  if (VCodecQueryCPUCapacity(&ranked) != 0) fault(w, "capacity failed");
  compare(w, "the ranked", ranked);
}

// A helper thread made, woken and joined through the table.
void handOff(Worker& w, jpeg_oal_funcs& oal) {
  Handoff h;
  h.oal = &oal;
  oal.oal_pthread_mutex_init(&h.mutex, nullptr);
  oal.oal_pthread_cond_init(&h.cond, nullptr);
  pthread_t helper;
  if (oal.oal_pthread_create(&helper, nullptr, answer, &h) != 0) {
    fault(w, "thread creation");
  } else {
    oal.oal_pthread_mutex_lock(&h.mutex);
    h.asked = true;
    oal.oal_pthread_cond_signal(&h.cond);
    while (!h.answered) oal.oal_pthread_cond_wait(&h.cond, &h.mutex);
    oal.oal_pthread_mutex_unlock(&h.mutex);
    void* result = nullptr;
    if (oal.oal_pthread_join(helper, &result) != 0) fault(w, "join");
    if (result != &h.helperTid) fault(w, "join lost the exit value");
    if (h.helperTid == oal.oal_gettid()) fault(w, "helper shares our tid");
  }
  oal.oal_pthread_cond_destroy(&h.cond);
  oal.oal_pthread_mutex_destroy(&h.mutex);
}

// Bind to one allowed CPU, then back to all of them.
void bindAndBack(Worker& w, const jpeg_oal_funcs& oal) {
  const uint32_t one = w.allowed & (0u - w.allowed);
  if (one != 0 && oal.oal_binding_core(0, one) != 0) fault(w, "binding to one CPU");
  if (w.allowed != 0 && oal.oal_binding_core(0, w.allowed) != 0) fault(w, "binding back");
  if (oal.oal_gettid() != syscall(SYS_gettid)) fault(w, "gettid");
}

void* work(void* arg) {
  Worker& w = *static_cast<Worker*>(arg);
  while (!w.stop->load(std::memory_order_relaxed) || w.rounds == 0) {
    jpeg_oal_funcs oal;
    if (jpeg_queryOAL(JPEG_OAL_VERSION, JPEG_OAL_FUNCS_SIZE, &oal) != 0) fault(w, "negotiation");
    query(w, oal);
    handOff(w, oal);
    bindAndBack(w, oal);
    ++w.rounds;
  }
  return nullptr;
}

class StressTest : public KernelTreeTest {};

TEST_F(StressTest, SixteenThreadsSeeWhatOneThreadSees) {
  ScopedPaths sample(deviceDir("sample"));
  Expected expected;
  ASSERT_EQ(0, VCodecQueryCPUInfo(&expected.record));
  for (int32_t cpu = 0; cpu < 8; ++cpu) expected.models[cpu] = getProcessor(cpu);

  cpu_set_t set;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof set, &set));
  uint32_t allowed = 0;
  for (int cpu = 0; cpu < 32; ++cpu) {
    if (CPU_ISSET(cpu, &set)) allowed |= 1u << cpu;
  }

  std::atomic<bool> stop{false};
  Worker proto;
  proto.expected = &expected;
  proto.allowed = allowed;
  proto.stop = &stop;
  std::vector<Worker> workers(kThreads, proto);
  std::vector<pthread_t> threads(kThreads);
  for (size_t k = 0; k < kThreads; ++k) {
    ASSERT_EQ(0, pthread_create(&threads[k], nullptr, work, &workers[k]));
  }
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < kDuration) usleep(10000);
  stop = true;
  long rounds = 0;
  for (size_t k = 0; k < kThreads; ++k) {
    ASSERT_EQ(0, pthread_join(threads[k], nullptr));
    EXPECT_TRUE(workers[k].faults.empty()) << "thread " << k << ": " << workers[k].faults[0];
    rounds += workers[k].rounds;
  }
  EXPECT_GE(rounds, static_cast<long>(kThreads));
  printf("%ld rounds in %zu threads\n", rounds, kThreads);
}

}  // namespace
