// SPDX-License-Identifier: Apache-2.0
// Checks shared by the operating-point reader targets.
#ifndef TESTS_FUZZ_OPP_CHECKS_H_
#define TESTS_FUZZ_OPP_CHECKS_H_

#include <string.h>

#include "fuzz/fuzz_support.h"

// A reader writes nr_opps and opp_table only, and only for the clusters below the count that
// it can reach; a row that it never clears keeps the pattern past its count.
inline void checkOppReader(const GuardedRecord& before, const GuardedRecord& after, int32_t rc,
                           bool clearsRows) {
  FUZZ_CHECK(rc == 0 || rc == -1);
  FUZZ_CHECK(guardsIntact(after));
  const VCodecCPUInfo& a = after.info;
  const VCodecCPUInfo& b = before.info;
  FUZZ_CHECK(a.nr_clusters == b.nr_clusters && a.is_big_little == b.is_big_little);
  FUZZ_CHECK(memcmp(a.cpumask, b.cpumask, sizeof a.cpumask) == 0);
  FUZZ_CHECK(memcmp(a.nr_cpus, b.nr_cpus, sizeof a.nr_cpus) == 0);
  FUZZ_CHECK(keepsPattern(a.reserved_after_opps, sizeof a.reserved_after_opps));
  FUZZ_CHECK(keepsPattern(a.capacity, sizeof a.capacity));
  FUZZ_CHECK(keepsPattern(a.reserved_tail, sizeof a.reserved_tail));
  for (int32_t i = 0; i < VCODEC_MAX_CLUSTERS; ++i) {
    if (keepsPattern(&a.nr_opps[i], sizeof a.nr_opps[i])) {
      FUZZ_CHECK(keepsPattern(a.opp_table[i], sizeof a.opp_table[i]));
      continue;
    }
    FUZZ_CHECK(i < a.nr_clusters);
    FUZZ_CHECK(a.nr_opps[i] >= 0 && a.nr_opps[i] <= VCODEC_MAX_OPP_NUM);
    for (int32_t j = a.nr_opps[i]; j < VCODEC_MAX_OPP_NUM; ++j) {
      if (clearsRows) {
        FUZZ_CHECK(a.opp_table[i][j] == 0);
      } else {
        FUZZ_CHECK(keepsPattern(&a.opp_table[i][j], sizeof a.opp_table[i][j]));
      }
    }
  }
}

// Runs a reader on the input's files, with the header's count and masks in a patterned
// record, and checks what it wrote; returns its result.
inline int32_t fuzzOppReader(const uint8_t* data, size_t size, int32_t (*reader)(VCodecCPUInfo*),
                             bool clearsRows, GuardedRecord& r) {
  const std::string header = loadInput(data, size);
  fillPattern(r);
  applyHeader(header, r.info);
  const GuardedRecord before = r;
  const int32_t rc = callChecked(reader, r);
  checkOppReader(before, r, rc, clearsRows);
  return rc;
}

#endif  // TESTS_FUZZ_OPP_CHECKS_H_
