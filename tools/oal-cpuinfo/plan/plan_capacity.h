// SPDX-License-Identifier: Apache-2.0
// The model each cluster gets where the library finds none, and the evidence that orders the
// clusters: the library ranks by model first, so a model chosen without evidence could put the
// codec's heaviest work on its least capable cores.
#ifndef TOOLS_OAL_CPUINFO_PLAN_PLAN_CAPACITY_H_
#define TOOLS_OAL_CPUINFO_PLAN_PLAN_CAPACITY_H_

#include <stdint.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "facts/cluster_core.h"
#include "facts/report.h"
#include "plan/plan_evidence.h"

struct ClusterModel {
  int32_t cluster = 0;
  uint32_t mask = 0;
  ClusterCore core;
  enum class Kind {
    kFixed,     // the library's part table gives it: the device tree is never read
    kOwn,       // the number of its cores' own Cortex-A name
    kBase,      // the Cortex-A design a semi-custom core is built on
    kStandIn,   // a number that names no core of it, placed by the evidence
    kInverted,  // no number gives the evidence's order
    kUnknown,   // nothing orders it against any other cluster
  } kind = Kind::kUnknown;
  int32_t model = -1;
  // kStandIn and kInverted: the cluster it is placed against, and the evidence between them
  // (a: this cluster, b: that one).
  int32_t against = -1;
  Evidence evidence;
  // capacity-dmips-mhz times the cluster's highest cpuinfo_max_freq, where both are known.
  std::optional<int64_t> dmips;
};

struct CapacityPlan {
  std::vector<ClusterModel> clusters;  // one per cluster of the record
  bool capacity_flat = false;          // cpu_capacity is the same on every CPU: it orders nothing
};

// Over the record that the operating-point stage left (report on the overlay), with the
// device's own files below root.
CapacityPlan planCapacity(const Report& report, const std::string& root, const Layout& layout);

// How clusters a and b of the plan compare; strong: without the frequency, which alone does
// not make two models the library fixes wrong.
Evidence compareClusters(const Report& report, const CapacityPlan& plan, int32_t a, int32_t b,
                         bool strong = false);

// A pair whose ranks in the record go against the evidence: a ranks at or above b, which the
// evidence says is the more capable.
struct Inversion {
  int32_t a = 0, b = 0;
  Evidence evidence;
};

// The inversions of a successful query's ranks: between two clusters the library fixes, by
// the strong evidence; otherwise by any.
std::vector<Inversion> rankInversions(const Report& report, const std::string& root,
                                      const Layout& layout);

#endif  // TOOLS_OAL_CPUINFO_PLAN_PLAN_CAPACITY_H_
