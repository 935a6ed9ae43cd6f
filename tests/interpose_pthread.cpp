// SPDX-License-Identifier: Apache-2.0
// This program's own pthread_cond_init, pthread_cond_signal, pthread_cond_broadcast and
// pthread_mutex_destroy record which of them a service reaches and with what, then call the real
// ones; pthread_mutex_destroy can answer instead, as libc does for a mutex still in use.
// Counting woken waiters could not tell signal from broadcast: waits may wake spuriously.
#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <string>
#include <tuple>
#include <vector>

#include "jpeg_oal.h"
#include "support/interpose.h"

namespace {

struct Call {
  std::string function;
  const void* object;
  const void* attributes;
  bool operator==(const Call&) const = default;
};
void PrintTo(const Call& c, std::ostream* os) {
  *os << c.function << "(" << c.object << ", " << c.attributes << ")";
}

bool recording = false;
std::vector<Call> calls;
int destroyAnswer = 0;  // when not 0, pthread_mutex_destroy returns it and destroys nothing

void note(const char* function, const void* object, const void* attributes = nullptr) {
  if (recording) calls.push_back({function, object, attributes});
}

}  // namespace

extern "C" int pthread_cond_init(pthread_cond_t* cond, const pthread_condattr_t* attr) {
  static const auto real =
      nextDefinition<int (*)(pthread_cond_t*, const pthread_condattr_t*)>("pthread_cond_init");
  note("pthread_cond_init", cond, attr);
  return real(cond, attr);
}

extern "C" int pthread_cond_signal(pthread_cond_t* cond) {
  static const auto real = nextDefinition<int (*)(pthread_cond_t*)>("pthread_cond_signal");
  note("pthread_cond_signal", cond);
  return real(cond);
}

extern "C" int pthread_cond_broadcast(pthread_cond_t* cond) {
  static const auto real = nextDefinition<int (*)(pthread_cond_t*)>("pthread_cond_broadcast");
  note("pthread_cond_broadcast", cond);
  return real(cond);
}

extern "C" int pthread_mutex_destroy(pthread_mutex_t* mutex) {
  static const auto real = nextDefinition<int (*)(pthread_mutex_t*)>("pthread_mutex_destroy");
  note("pthread_mutex_destroy", mutex);
  return destroyAnswer != 0 ? destroyAnswer : real(mutex);
}

namespace {

// The four services one way or the other: by their exported names or through the slots.
struct Services {
  int32_t (*condInit)(pthread_cond_t*, const pthread_condattr_t*);
  int32_t (*condSignal)(pthread_cond_t*);
  int32_t (*condBroadcast)(pthread_cond_t*);
  int32_t (*mutexDestroy)(pthread_mutex_t*);
};

struct Way {
  const char* name;
  Services (*services)();
};
void PrintTo(const Way& w, std::ostream* os) { *os << w.name; }

Services byName() {
  return {.condInit = jpeg_oal_pthread_cond_init,
          .condSignal = jpeg_oal_pthread_cond_signal,
          .condBroadcast = jpeg_oal_pthread_cond_broadcast,
          .mutexDestroy = jpeg_oal_pthread_mutex_destroy};
}

Services throughTheTable() {
  jpeg_oal_funcs oal{};
  EXPECT_EQ(0, jpeg_queryOAL(JPEG_OAL_VERSION, JPEG_OAL_FUNCS_SIZE, &oal));
  return {.condInit = oal.oal_pthread_cond_init,
          .condSignal = oal.oal_pthread_cond_signal,
          .condBroadcast = oal.oal_pthread_cond_broadcast,
          .mutexDestroy = oal.oal_pthread_mutex_destroy};
}

const Way kWays[] = {{.name = "ByName", .services = byName},
                     {.name = "ThroughTheTable", .services = throughTheTable}};

// What the calls of run reached.
template <typename Run>
std::vector<Call> callsOf(Run run) {
  calls.clear();
  recording = true;
  run();
  recording = false;
  return calls;
}

class InterposePthread : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    services_ = GetParam().services();
    destroyAnswer = 0;
  }
  Services services_{};
};

// The two services that wake waiters, each of which must reach the libc call of its own name.
struct Wake {
  const char* name;
  int32_t (*Services::*service)(pthread_cond_t*);
  const char* function;
};
void PrintTo(const Wake& w, std::ostream* os) { *os << w.name; }

const Wake kWakes[] = {
    {.name = "Signal", .service = &Services::condSignal, .function = "pthread_cond_signal"},
    {.name = "Broadcast",
     .service = &Services::condBroadcast,
     .function = "pthread_cond_broadcast"},
};

class InterposePthreadWake : public ::testing::TestWithParam<std::tuple<Way, Wake>> {};

TEST_P(InterposePthreadWake, ReachesTheLibcCallOfItsName) {
  const Services services = std::get<0>(GetParam()).services();
  const Wake& wake = std::get<1>(GetParam());
  pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
  int32_t rc = -1;
  EXPECT_EQ((std::vector<Call>{{wake.function, &cond, nullptr}}),
            callsOf([&] { rc = (services.*wake.service)(&cond); }));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(0, pthread_cond_destroy(&cond));
}

INSTANTIATE_TEST_SUITE_P(
    WaysAndWakes, InterposePthreadWake,
    ::testing::Combine(::testing::ValuesIn(kWays), ::testing::ValuesIn(kWakes)), [](const auto& c) {
      return std::string(std::get<0>(c.param).name) + std::get<1>(c.param).name;
    });

TEST_P(InterposePthread, CondInitHandsOnTheCallersAttributes) {
  pthread_condattr_t attr;
  ASSERT_EQ(0, pthread_condattr_init(&attr));
  ASSERT_EQ(0, pthread_condattr_setclock(&attr, CLOCK_MONOTONIC));
  pthread_cond_t withAttributes;
  pthread_cond_t withNone;
  int32_t rc[2] = {-1, -1};
  EXPECT_EQ((std::vector<Call>{{"pthread_cond_init", &withAttributes, &attr},
                               {"pthread_cond_init", &withNone, nullptr}}),
            callsOf([&] {
              rc[0] = services_.condInit(&withAttributes, &attr);
              rc[1] = services_.condInit(&withNone, nullptr);
            }));
  EXPECT_EQ(0, rc[0]);
  EXPECT_EQ(0, rc[1]);
  EXPECT_EQ(0, pthread_cond_destroy(&withAttributes));
  EXPECT_EQ(0, pthread_cond_destroy(&withNone));
  EXPECT_EQ(0, pthread_condattr_destroy(&attr));
}

// libc's answer for a mutex still in use comes back as it is; the mutex itself is never locked
// here, since destroying a locked one is undefined.
TEST_P(InterposePthread, MutexDestroyPassesEbusyThrough) {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  destroyAnswer = EBUSY;
  int32_t rc = 0;
  EXPECT_EQ((std::vector<Call>{{"pthread_mutex_destroy", &mutex, nullptr}}),
            callsOf([&] { rc = services_.mutexDestroy(&mutex); }));
  EXPECT_EQ(EBUSY, rc);
  destroyAnswer = 0;
  EXPECT_EQ(0, services_.mutexDestroy(&mutex));
}

INSTANTIATE_TEST_SUITE_P(Ways, InterposePthread, ::testing::ValuesIn(kWays),
                         [](const auto& w) { return std::string(w.param.name); });

}  // namespace
