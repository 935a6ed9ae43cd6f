// SPDX-License-Identifier: Apache-2.0
// This program's own jpeg_oal_malloc is what the negotiation puts in slot 15.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "jpeg_oal.h"

namespace {

int calls = 0;

}  // namespace

extern "C" void* jpeg_oal_malloc(size_t size) {
  ++calls;
  return malloc(size);
}

namespace {

TEST(InterposeMallocTest, SlotHoldsThisProgramsService) {
  jpeg_oal_funcs oal;
  ASSERT_EQ(0, jpeg_queryOAL(1, 152, &oal));
  EXPECT_EQ(&jpeg_oal_malloc, oal.oal_malloc);
  void* block = oal.oal_malloc(16);
  EXPECT_EQ(1, calls);
  oal.oal_free(block);
}

}  // namespace
