// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <string.h>

#include <type_traits>

#include "jpeg_oal.h"
#include "support/log_capture.h"

namespace {

// The slots' signatures as the codec is built against them, spelled out apart from the header:
// a change there that keeps every size (one attribute type for another) fails here.
template <typename Slot, typename Want>
constexpr bool kIs = std::is_same_v<Slot, Want>;
// Naming a member as decltype(jpeg_oal_funcs::slot) yields its declared type without needing an
// object, and is_same_v accepts no implicit conversion. int32_t against int64_t, or a dropped
// const, therefore stops the build before a test can run.
static_assert(kIs<decltype(jpeg_oal_funcs::oal_printlog), int32_t (*)(const char*, ...)>);
static_assert(kIs<decltype(jpeg_oal_funcs::oal_pthread_create),
                  int32_t (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>);
static_assert(kIs<decltype(jpeg_oal_funcs::oal_pthread_mutex_init),
                  int32_t (*)(pthread_mutex_t*, const pthread_mutexattr_t*)>);
static_assert(kIs<decltype(jpeg_oal_funcs::oal_pthread_mutex_lock), int32_t (*)(pthread_mutex_t*)>);
static_assert(
    kIs<decltype(jpeg_oal_funcs::oal_pthread_mutex_unlock), int32_t (*)(pthread_mutex_t*)>);
static_assert(
    kIs<decltype(jpeg_oal_funcs::oal_pthread_mutex_destroy), int32_t (*)(pthread_mutex_t*)>);
static_assert(kIs<decltype(jpeg_oal_funcs::oal_pthread_cond_init),
                  int32_t (*)(pthread_cond_t*, const pthread_condattr_t*)>);
static_assert(kIs<decltype(jpeg_oal_funcs::oal_pthread_cond_wait),
                  int32_t (*)(pthread_cond_t*, pthread_mutex_t*)>);
static_assert(
    kIs<decltype(jpeg_oal_funcs::oal_pthread_cond_broadcast), int32_t (*)(pthread_cond_t*)>);
static_assert(kIs<decltype(jpeg_oal_funcs::oal_pthread_cond_signal), int32_t (*)(pthread_cond_t*)>);
static_assert(
    kIs<decltype(jpeg_oal_funcs::oal_pthread_cond_destroy), int32_t (*)(pthread_cond_t*)>);
static_assert(kIs<decltype(jpeg_oal_funcs::oal_pthread_join), int32_t (*)(pthread_t, void**)>);
static_assert(kIs<decltype(jpeg_oal_funcs::oal_gettid), int64_t (*)()>);
static_assert(kIs<decltype(jpeg_oal_funcs::oal_binding_core), int32_t (*)(int32_t, uint32_t)>);
static_assert(kIs<decltype(jpeg_oal_funcs::oal_query_cpu_info), int32_t (*)(VCodecCPUInfo*)>);
static_assert(kIs<decltype(jpeg_oal_funcs::oal_malloc), void* (*)(size_t)>);
static_assert(kIs<decltype(jpeg_oal_funcs::oal_free), void (*)(void*)>);
static_assert(kIs<decltype(jpeg_oal_funcs::oal_memset), void* (*)(void*, int32_t, size_t)>);
static_assert(kIs<decltype(jpeg_oal_funcs::oal_memcpy), void* (*)(void*, const void*, size_t)>);
// These last two are exported functions, not slots. Taking the address gives a function pointer
// type that can be compared in the same way.
static_assert(kIs<decltype(&jpeg_queryOAL), int32_t (*)(int32_t, int32_t, jpeg_oal_funcs*)>);
static_assert(kIs<decltype(&version), int32_t (*)()>);

// One rejected request: the arguments passed, the return code expected and the complete log text
// after formatting, with its trailing newline.
struct FailCase {
  const char* name;
  int32_t version, size, rc;
  std::string message;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailCase. Without it, a failure would print the parameter as raw bytes.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

// The version is judged before the size: version 2 with size 0 is wrong in both, yet expects code
// 2 and only the version message. The accepted size is 152, which is 19 slots of 8 bytes. The
// neighbours 144 and 160 are one slot less and one slot more, so neither a shorter nor a longer
// table is tolerated.
const FailCase kFailCases[] = {
    {.name = "VersionZero",
     .version = 0,
     .size = 152,
     .rc = 2,
     .message = "jpeg_queryOAL version invalid\n"},
    {.name = "VersionTwoSizeZeroLogsOnlyTheVersion",
     .version = 2,
     .size = 0,
     .rc = 2,
     .message = "jpeg_queryOAL version invalid\n"},
    {.name = "NegativeVersion",
     .version = -1,
     .size = 152,
     .rc = 2,
     .message = "jpeg_queryOAL version invalid\n"},
    {.name = "Size144",
     .version = 1,
     .size = 144,
     .rc = 3,
     .message = "jpeg_queryOAL interface size mismatch (expected:152, got:144)\n"},
    {.name = "NegativeSize",
     .version = 1,
     .size = -8,
     .rc = 3,
     .message = "jpeg_queryOAL interface size mismatch (expected:152, got:-8)\n"},
    {.name = "Size160",
     .version = 1,
     .size = 160,
     .rc = 3,
     .message = "jpeg_queryOAL interface size mismatch (expected:152, got:160)\n"},
};

class NegotiationFailures : public ::testing::TestWithParam<FailCase> {};

// The table is filled with 0x5A and copied before the call, so the memcmp shows that a refusal
// wrote no byte, not even the leading slots.
TEST_P(NegotiationFailures, LogOnceAndLeaveTheTable) {
  const FailCase& c = GetParam();
  LogCapture log;
  jpeg_oal_funcs funcs;
  memset(&funcs, 0x5A, sizeof funcs);
  jpeg_oal_funcs before = funcs;
  EXPECT_EQ(c.rc, jpeg_queryOAL(c.version, c.size, &funcs));
  EXPECT_EQ(0, memcmp(&before, &funcs, sizeof funcs));
  // Comparing whole vectors fixes the number of lines as well as priority, tag and text: a second
  // message for the same refusal fails here.
  const std::vector<LogLine> want = {{ANDROID_LOG_DEBUG, "libjpeg-mirel-oal", c.message}};
  EXPECT_EQ(want, LogCapture::lines());
}

// The lambda turns the case name into the test's suffix. GoogleTest needs these to be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, NegotiationFailures, ::testing::ValuesIn(kFailCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(NegotiationTest, SuccessFillsEverySlotWithItsService) {
  LogCapture log;
  jpeg_oal_funcs funcs;
  memset(&funcs, 0x5A, sizeof funcs);
  // An ASSERT, because after a failed query the comparisons below would only report the fill
  // pattern slot by slot.
  ASSERT_EQ(0, jpeg_queryOAL(JPEG_OAL_VERSION, JPEG_OAL_FUNCS_SIZE, &funcs));
  EXPECT_TRUE(LogCapture::lines().empty());
  // The type checks above cannot tell lock from unlock, or signal from broadcast, since their
  // signatures are equal. Comparing addresses catches such a swap in the wiring.
  EXPECT_EQ(&jpeg_oal_printlog, funcs.oal_printlog);
  EXPECT_EQ(&jpeg_oal_pthread_create, funcs.oal_pthread_create);
  EXPECT_EQ(&jpeg_oal_pthread_mutex_init, funcs.oal_pthread_mutex_init);
  EXPECT_EQ(&jpeg_oal_pthread_mutex_lock, funcs.oal_pthread_mutex_lock);
  EXPECT_EQ(&jpeg_oal_pthread_mutex_unlock, funcs.oal_pthread_mutex_unlock);
  EXPECT_EQ(&jpeg_oal_pthread_mutex_destroy, funcs.oal_pthread_mutex_destroy);
  EXPECT_EQ(&jpeg_oal_pthread_cond_init, funcs.oal_pthread_cond_init);
  EXPECT_EQ(&jpeg_oal_pthread_cond_wait, funcs.oal_pthread_cond_wait);
  EXPECT_EQ(&jpeg_oal_pthread_cond_broadcast, funcs.oal_pthread_cond_broadcast);
  EXPECT_EQ(&jpeg_oal_pthread_cond_signal, funcs.oal_pthread_cond_signal);
  EXPECT_EQ(&jpeg_oal_pthread_cond_destroy, funcs.oal_pthread_cond_destroy);
  EXPECT_EQ(&jpeg_oal_pthread_join, funcs.oal_pthread_join);
  EXPECT_EQ(&jpeg_oal_gettid, funcs.oal_gettid);
  EXPECT_EQ(&jpeg_oal_binding_core, funcs.oal_binding_core);
  EXPECT_EQ(&VCodecQueryCPUInfo, funcs.oal_query_cpu_info);
  EXPECT_EQ(&jpeg_oal_malloc, funcs.oal_malloc);
  EXPECT_EQ(&jpeg_oal_free, funcs.oal_free);
  EXPECT_EQ(&jpeg_oal_memset, funcs.oal_memset);
  EXPECT_EQ(&jpeg_oal_memcpy, funcs.oal_memcpy);
  // By raw slot too: no byte of the 152 keeps the fill pattern.
  void* slots[19];
  // Copying into an array of pointers gives access by position. With 8-byte pointers, 19 entries
  // cover exactly the 152 bytes.
  memcpy(slots, &funcs, sizeof slots);
  for (int k = 0; k < 19; ++k) {
    EXPECT_NE(reinterpret_cast<void*>(0x5A5A5A5A5A5A5A5Aull), slots[k]) << "slot " << k;
  }
  // The position matters to a codec that was built against the layout. If broadcast and signal
  // changed places in the header, the comparisons by name would still pass, but slot 8 would hold
  // the wrong function. Slots 14 and 18 pin the query and the end of the table in the same way.
  EXPECT_EQ(reinterpret_cast<void*>(&jpeg_oal_pthread_cond_broadcast), slots[8]);
  EXPECT_EQ(reinterpret_cast<void*>(&VCodecQueryCPUInfo), slots[14]);
  EXPECT_EQ(reinterpret_cast<void*>(&jpeg_oal_memcpy), slots[18]);
}

TEST(NegotiationTest, RepeatedSuccessWritesTheSameTable) {
  jpeg_oal_funcs first;
  jpeg_oal_funcs second;
  // The two fills differ, so a byte that the query left unwritten would be 0x11 in one table and
  // 0x22 in the other and fail the memcmp.
  memset(&first, 0x11, sizeof first);
  memset(&second, 0x22, sizeof second);
  ASSERT_EQ(0, jpeg_queryOAL(1, 152, &first));
  ASSERT_EQ(0, jpeg_queryOAL(1, 152, &second));
  EXPECT_EQ(0, memcmp(&first, &second, sizeof first));
  // This call runs over a table that is already filled, so the result may not depend on what was
  // there before.
  ASSERT_EQ(0, jpeg_queryOAL(1, 152, &second));
  EXPECT_EQ(0, memcmp(&first, &second, sizeof first));
}

TEST(NegotiationTest, LogSlotPassesTheFormatThrough) {
  LogCapture log;
  jpeg_oal_funcs funcs;
  ASSERT_EQ(0, jpeg_queryOAL(1, 152, &funcs));
  funcs.oal_printlog("plain text, no conversions\n");
  funcs.oal_printlog("decoded %d blocks in %s\n", 42, "0.5 ms");
  // The direct call has to produce the same priority and tag as the calls through the slot.
  jpeg_oal_printlog("by name %u", 7u);
  const std::vector<LogLine> want = {
      {ANDROID_LOG_DEBUG, "libjpeg-mirel-oal", "plain text, no conversions\n"},
      {ANDROID_LOG_DEBUG, "libjpeg-mirel-oal", "decoded 42 blocks in 0.5 ms\n"},
      {ANDROID_LOG_DEBUG, "libjpeg-mirel-oal", "by name 7"},
  };
  EXPECT_EQ(want, LogCapture::lines());
  // The log function's return value is handed back to the caller. These two calls come after the
  // captured lines were compared, so their output is not part of want.
  EXPECT_EQ(__android_log_print(ANDROID_LOG_DEBUG, "libjpeg-mirel-oal", "same"),
            jpeg_oal_printlog("same"));
}

}  // namespace
