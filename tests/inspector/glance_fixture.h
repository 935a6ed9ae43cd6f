// SPDX-License-Identifier: Apache-2.0
// A small Report built by hand, as the library and the kernel's files would fill one, for the
// table, summary and picture tests.
#ifndef TESTS_INSPECTOR_GLANCE_FIXTURE_H_
#define TESTS_INSPECTOR_GLANCE_FIXTURE_H_

#include <initializer_list>

#include "facts/report.h"

// Cluster i holds the CPUs of masks[i], the operating points of opps[i] and rank ranks[i]; each
// CPU has the Arm part parts[i] and its model from /proc/cpuinfo.
inline Report glanceReport(std::initializer_list<uint32_t> masks,
                           std::initializer_list<std::vector<int32_t>> opps,
                           std::initializer_list<int32_t> ranks,
                           std::initializer_list<std::pair<uint32_t, int32_t>> parts) {
  Report r;
  r.record.nr_clusters = static_cast<int32_t>(masks.size());
  r.record.is_big_little = masks.size() > 1 ? 1 : 0;
  int32_t i = 0;
  for (uint32_t mask : masks) r.record.cpumask[i++] = mask;
  i = 0;
  for (const std::vector<int32_t>& row : opps) {
    r.record.nr_opps[i] = static_cast<int32_t>(row.size());
    for (size_t j = 0; j < row.size(); ++j) r.record.opp_table[i][j] = row[j];
    ++i;
  }
  i = 0;
  for (int32_t rank : ranks) r.record.capacity[i++] = rank;
  i = 0;
  for (const auto& [part, model] : parts) {
    for (int32_t cpu : cpusOf(r.record.cpumask[i])) {
      CpuFacts c;
      c.cpu = cpu;
      c.cpuinfo = CpuinfoFact::kPart;
      c.implementer = 0x41;
      c.part = part;
      c.model = model;
      if (model != -1) c.model_from = "cpuinfo";
      r.cpus.push_back(c);
    }
    ++i;
  }
  return r;
}

#endif  // TESTS_INSPECTOR_GLANCE_FIXTURE_H_
