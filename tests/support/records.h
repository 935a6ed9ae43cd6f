// SPDX-License-Identifier: Apache-2.0
// Comparing whole records, so that a failure names the field that differs.
#ifndef TESTS_SUPPORT_RECORDS_H_
#define TESTS_SUPPORT_RECORDS_H_

#include <gtest/gtest.h>

#include "jpeg_oal.h"

// A predicate-format for EXPECT_PRED_FORMAT2(RecordsEqual, want, got): on a difference it lists
// every field that differs with both values ("cpumask[1]: want 0xf0, got 0"), masks in hex.
::testing::AssertionResult RecordsEqual(const char* wantText, const char* gotText,
                                        const VCodecCPUInfo& want, const VCodecCPUInfo& got);

// A record with every byte set to 0xA5: "untouched" is then a real assertion.
VCodecCPUInfo patternedRecord();

#endif  // TESTS_SUPPORT_RECORDS_H_
