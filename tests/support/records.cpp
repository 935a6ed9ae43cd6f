// SPDX-License-Identifier: Apache-2.0
#include "support/records.h"

#include <string.h>

#include <sstream>
#include <string>

namespace {

class Differences {
 public:
  template <typename T>
  void field(const std::string& name, T want, T got, bool hex = false) {
    if (want == got) return;
    ++count_;
    out_ << "\n  " << name << ": want " << (hex ? std::hex : std::dec) << std::showbase << want
         << ", got " << got << std::dec;
  }
  template <typename T, size_t N>
  void row(const std::string& name, const T (&want)[N], const T (&got)[N], bool hex = false) {
    for (size_t k = 0; k < N; ++k) {
      field(name + "[" + std::to_string(k) + "]", want[k], got[k], hex);
    }
  }
  int count() const { return count_; }
  std::string text() const { return out_.str(); }

 private:
  int count_ = 0;
  std::ostringstream out_;
};

}  // namespace

::testing::AssertionResult RecordsEqual(const char* wantText, const char* gotText,
                                        const VCodecCPUInfo& want, const VCodecCPUInfo& got) {
  Differences d;
  d.field("nr_clusters", want.nr_clusters, got.nr_clusters);
  d.field("is_big_little", want.is_big_little, got.is_big_little);
  d.row("nr_cpus", want.nr_cpus, got.nr_cpus);
  d.row("cpumask", want.cpumask, got.cpumask, true);
  d.row("nr_opps", want.nr_opps, got.nr_opps);
  for (int i = 0; i < VCODEC_MAX_CLUSTERS; ++i) {
    d.row("opp_table[" + std::to_string(i) + "]", want.opp_table[i], got.opp_table[i]);
  }
  d.row("reserved_after_opps", want.reserved_after_opps, got.reserved_after_opps, true);
  d.row("capacity", want.capacity, got.capacity);
  d.row("reserved_tail", want.reserved_tail, got.reserved_tail, true);
  if (d.count() == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << gotText << " differs from " << wantText << " in " << d.count() << " field"
         << (d.count() == 1 ? "" : "s") << ":" << d.text();
}

VCodecCPUInfo patternedRecord() {
  VCodecCPUInfo info;
  memset(&info, 0xA5, sizeof info);
  return info;
}
