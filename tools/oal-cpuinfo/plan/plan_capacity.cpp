// SPDX-License-Identifier: Apache-2.0
// The evidence, first to last: the kernel's cpu_capacity; the device tree's capacity-dmips-mhz
// times the cluster's highest frequency; the cores the engineer states; the published class of
// the cores; the highest frequency between clusters of one class. A model the library fixes
// stays; a core's own Cortex-A number (or its semi-custom base) stays while the evidence agrees;
// any other cluster gets a number inside the gap the others leave.
#include "plan/plan_capacity.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <climits>

#include "facts/kernel.h"
#include "facts/paths.h"
#include "files/tree.h"
#include "plan/plan_stages.h"
#include "print/hex.h"
#include "print/step_words.h"

namespace {

bool inMask(uint32_t mask, int32_t cpu) {
  return cpu >= 0 && cpu < 32 && ((mask >> cpu) & 1u) != 0;
}

// The highest value the kernel gives among a cluster's CPUs.
template <typename Get>
std::optional<int64_t> clusterTop(const Report& report, uint32_t mask, Get get) {
  std::optional<int64_t> top;
  for (const KernelCpu& c : report.kernel.cpus) {
    const std::optional<int64_t> v = get(c);
    if (!inMask(mask, c.cpu) || !v) continue;
    top = std::max(top.value_or(*v), *v);
  }
  return top;
}

// capacity-dmips-mhz of the cluster's lowest CPU that has one: one big-endian 32-bit cell;
// any other size is no evidence.
std::optional<int64_t> dmipsPerMhz(const std::string& root, uint32_t mask) {
  for (int32_t cpu : cpusOf(mask)) {
    const TreeRead read = readTreeFile(root, cpuDir(cpu) + "of_node/capacity-dmips-mhz");
    if (!read.ok) continue;
    if (read.bytes.size() != 4) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(read.bytes.data());
    return (int64_t{b[0]} << 24) | (int64_t{b[1]} << 16) | (int64_t{b[2]} << 8) | b[3];
  }
  return std::nullopt;
}

// The cluster's highest frequency: the kernel's cpuinfo_max_freq, else its operating points.
std::optional<int64_t> topFrequency(const Report& report, int32_t i) {
  const VCodecCPUInfo& r = report.record;
  const std::optional<int64_t> max =
      clusterTop(report, r.cpumask[i], [](const KernelCpu& c) { return c.cpuinfo_max_freq; });
  if (max) return max;
  const int32_t n = shownOpps(r, i);
  if (n == 0) return std::nullopt;
  return *std::max_element(r.opp_table[i], r.opp_table[i] + n);
}

Evidence byValues(RankFrom from, const std::optional<int64_t>& a, const std::optional<int64_t>& b) {
  if (!a || !b || *a == *b) return {};
  return {from, *a < *b ? -1 : 1, *a, *b};
}

// The library's key: the model, then the first operating point.
std::pair<int32_t, int32_t> key(const Report& report, int32_t i, int32_t model) {
  return {model, report.record.opp_table[i][0]};
}

// The model the library fixes for the cluster on the device's own files: from its part table,
// or from a device-tree string the device has itself. -1 for none.
int32_t fixedModel(const Report& report, const std::string& root, uint32_t mask) {
  for (int32_t cpu : cpusOf(mask)) {
    const auto c = std::find_if(report.cpus.begin(), report.cpus.end(),
                                [&](const CpuFacts& f) { return f.cpu == cpu; });
    if (c == report.cpus.end() || c->model == -1) continue;
    if (c->model_from == std::string("cpuinfo")) return c->model;
    const TreeRead own = readTreeFile(root, cpuDir(cpu) + "of_node/compatible");
    int model = -1;
    if (own.ok && sscanf(own.bytes.c_str(), "arm,cortex-a%d", &model) == 1 && model == c->model) {
      return model;
    }
    return -1;
  }
  return -1;
}

// The lowest number in (low, high), at least 1, that no Cortex-A core bears; else the lowest.
std::optional<int32_t> numberBetween(int64_t low, int64_t high) {
  const int64_t from = std::max<int64_t>(low + 1, 1);
  if (from >= high) return std::nullopt;
  for (int64_t v = from; v < high && v < from + 1000; ++v) {
    if (!cortexNumberBorne(static_cast<int32_t>(v))) return static_cast<int32_t>(v);
  }
  return static_cast<int32_t>(from);
}

}  // namespace

Evidence compareClusters(const Report& report, const CapacityPlan& plan, int32_t a, int32_t b,
                         bool strong) {
  const VCodecCPUInfo& r = report.record;
  auto capacity = [](const KernelCpu& c) { return c.cpu_capacity; };
  if (!plan.capacity_flat) {
    const Evidence e = byValues(RankFrom::kCpuCapacity, clusterTop(report, r.cpumask[a], capacity),
                                clusterTop(report, r.cpumask[b], capacity));
    if (e.sign != 0) return e;
  }
  const ClusterModel& ma = plan.clusters[static_cast<size_t>(a)];
  const ClusterModel& mb = plan.clusters[static_cast<size_t>(b)];
  if (const Evidence e = byValues(RankFrom::kDmips, ma.dmips, mb.dmips); e.sign != 0) return e;
  const ClusterCore& ca = ma.core;
  const ClusterCore& cb = mb.core;
  const int ra = coreClassRank(ca);
  const int rb = coreClassRank(cb);
  if (ra != 0 && rb != 0 && ra != rb) {
    return byValues(ca.from_layout || cb.from_layout ? RankFrom::kLayout : RankFrom::kClass, ra,
                    rb);
  }
  const bool sameCores = ca.core != nullptr && ca.core == cb.core;
  if (strong || !(sameCores || (ra != 0 && ra == rb))) return {};
  return byValues(RankFrom::kFrequency, topFrequency(report, a), topFrequency(report, b));
}

namespace {

size_t at(int32_t i) { return static_cast<size_t>(i); }

// The plan being made: which clusters have a number yet.
struct Placing {
  const Report& report;
  CapacityPlan& plan;
  std::vector<char> numbered;

  ClusterModel& cluster(int32_t i) { return plan.clusters[at(i)]; }
  bool fixedAt(int32_t i) { return cluster(i).kind == ClusterModel::Kind::kFixed; }
  bool has(int32_t i) { return numbered[at(i)] != 0; }
  Evidence compare(int32_t a, int32_t b) { return compareClusters(report, plan, a, b); }
  int32_t count() const { return static_cast<int32_t>(plan.clusters.size()); }

  // A pair of numbered clusters, not both fixed, whose keys go against the evidence: the one
  // that gives way, the more capable unless the library fixes it; -1 for none.
  int32_t yielding() {
    for (int32_t a = 0; a < count(); ++a) {
      for (int32_t b = 0; b < count(); ++b) {
        if (a == b || !has(a) || !has(b) || (fixedAt(a) && fixedAt(b))) continue;
        // Each pair is met both ways round: a is the less capable.
        if (compare(a, b).sign >= 0) continue;
        if (key(report, a, cluster(a).model) < key(report, b, cluster(b).model)) continue;
        return fixedAt(b) ? a : b;
      }
    }
    return -1;
  }

  void giveWay() {
    for (int32_t yields = yielding(); yields != -1; yields = yielding()) {
      numbered[at(yields)] = 0;
      cluster(yields).model = -1;
      cluster(yields).kind = ClusterModel::Kind::kUnknown;
    }
  }

  // The pending cluster that no other pending cluster is less capable than.
  std::vector<int32_t>::iterator leastCapable(std::vector<int32_t>& pending) {
    for (auto s = pending.begin(); s != pending.end(); ++s) {
      const bool below = std::none_of(pending.begin(), pending.end(), [&](int32_t t) {
        return t != *s && compare(t, *s).sign < 0;
      });
      if (below) return s;
    }
    return pending.begin();
  }

  // A number for cluster s inside the gap the numbered clusters the evidence orders it against
  // leave; nothing where no evidence orders it.
  void place(int32_t s) {
    std::optional<int32_t> under;  // the tightest bounds among numbered clusters
    std::optional<int32_t> over;
    int32_t ordered = -1;  // the first cluster the evidence orders it against
    for (int32_t j = 0; j < count(); ++j) {
      const Evidence e = j == s ? Evidence{} : compare(s, j);
      if (e.sign == 0) continue;
      if (ordered == -1) ordered = j;
      if (!has(j)) continue;
      const int32_t m = cluster(j).model;
      if (e.sign > 0 && (!under || m > cluster(*under).model)) under = j;
      if (e.sign < 0 && (!over || m < cluster(*over).model)) over = j;
    }
    if (ordered == -1) return;
    ClusterModel& c = cluster(s);
    const std::optional<int32_t> number = numberBetween(
        under ? cluster(*under).model : 0, over ? cluster(*over).model : int64_t{INT32_MAX});
    c.against = number ? under.value_or(over.value_or(ordered)) : over.value_or(ordered);
    c.evidence = compare(s, c.against);
    if (!number) {
      c.kind = ClusterModel::Kind::kInverted;
      return;
    }
    c.kind = ClusterModel::Kind::kStandIn;
    c.model = *number;
    numbered[at(s)] = 1;
  }
};

// What a cluster is before the evidence is asked: fixed, its cores' own number, its base, or
// none yet.
ClusterModel firstModel(const Report& report, const std::string& root, const Layout& layout,
                        int32_t i) {
  ClusterModel c;
  c.cluster = i;
  c.mask = report.record.cpumask[i];
  c.core = clusterCore(root, c.mask, layout);
  const std::optional<int64_t> per = dmipsPerMhz(root, c.mask);
  const std::optional<int64_t> max =
      clusterTop(report, c.mask, [](const KernelCpu& k) { return k.cpuinfo_max_freq; });
  if (per && max) c.dmips = *per * *max;
  const int32_t fixed = fixedModel(report, root, c.mask);
  const CoreFacts* core = c.core.core;
  if (fixed != -1) {
    c.kind = ClusterModel::Kind::kFixed;
    c.model = fixed;
  } else if (core != nullptr && core->cortex > 0) {
    c.kind = ClusterModel::Kind::kOwn;
    c.model = core->cortex;
  } else if (core != nullptr && core->base > 0) {
    c.kind = ClusterModel::Kind::kBase;
    c.model = core->base;
  }
  return c;
}

}  // namespace

CapacityPlan planCapacity(const Report& report, const std::string& root, const Layout& layout) {
  CapacityPlan plan;
  plan.capacity_flat = report.kernel.capacity_flat;
  Placing placing{report, plan, {}};
  for (int32_t i = 0; i < shownClusters(report.record); ++i) {
    plan.clusters.push_back(firstModel(report, root, layout, i));
    placing.numbered.push_back(plan.clusters.back().model != -1 ? 1 : 0);
  }
  placing.giveWay();
  // The clusters still without a number, the less capable first.
  std::vector<int32_t> pending;
  for (int32_t i = 0; i < placing.count(); ++i) {
    if (!placing.has(i)) pending.push_back(i);
  }
  while (!pending.empty()) {
    const auto next = placing.leastCapable(pending);
    const int32_t s = *next;
    pending.erase(next);
    placing.place(s);
  }
  return plan;
}

std::vector<Inversion> rankInversions(const Report& report, const std::string& root,
                                      const Layout& layout) {
  std::vector<Inversion> out;
  const VCodecCPUInfo& r = report.record;
  const int32_t n = shownClusters(r);
  if (report.result != 0 || n < 2) return out;
  const CapacityPlan plan = planCapacity(report, root, layout);
  auto fixedAt = [&](int32_t i) {
    return plan.clusters[static_cast<size_t>(i)].kind == ClusterModel::Kind::kFixed;
  };
  for (int32_t a = 0; a < n; ++a) {
    for (int32_t b = 0; b < n; ++b) {
      if (a == b) continue;
      const Evidence e = compareClusters(report, plan, a, b, fixedAt(a) && fixedAt(b));
      if (e.sign < 0 && r.capacity[a] >= r.capacity[b]) out.push_back({a, b, e});
    }
  }
  return out;
}

namespace {

// The part of a CPU of the cluster that has a /proc/cpuinfo block of its own with a part line.
struct OwnPart {
  int32_t cpu = -1;
  OwnBlock block;
};

std::optional<OwnPart> ownPart(const std::string& root, const std::vector<int32_t>& cpus) {
  for (int32_t cpu : cpus) {
    const OwnBlock block = ownBlock(root, cpu);
    if (!block.shared && block.part) return OwnPart{cpu, block};
  }
  return std::nullopt;
}

// What blocks a cluster with no model, as far as its /proc/cpuinfo blocks tell.
Blocker noModel(const Failure& failure, const std::string& root, const Report& report,
                const std::vector<int32_t>& cpus, const std::optional<OwnPart>& own) {
  const int32_t first = cpus.front();
  Blocker b = blockedBy(Blocker::Kind::kNoKernelSource, failure);
  b.cpu = first;
  b.cpus = cpus;
  b.online = report.kernel.online;
  const auto facts = std::find_if(report.cpus.begin(), report.cpus.end(),
                                  [&](const CpuFacts& c) { return c.cpu == first; });
  if (first >= VCODEC_MAX_CPUS) {
    b.missing = missingWords(Missing::kTreeEntry, first);
  } else if (own) {
    b.kind = Blocker::Kind::kPartNotNameable;
    b.part = own->block.part;
    b.implementer = own->block.implementer;
    // The CPUs whose own block says no other part.
    b.cpus.clear();
    for (int32_t cpu : cpus) {
      const std::optional<uint32_t> part = ownBlock(root, cpu).part;
      if (!part || *part == *own->block.part) b.cpus.push_back(cpu);
    }
  } else if (!isOnline(report, first)) {
    b.kind = Blocker::Kind::kCpuOffline;
  } else if (ownBlock(root, first).shared) {
    b.missing = missingWords(Missing::kOwnPart, first);
  } else if (facts != report.cpus.end() && facts->cpuinfo == CpuinfoFact::kPart) {
    b.missing = missingWords(Missing::kPartInOwnBlock, first);
  } else {
    b.missing = missingWords(Missing::kCpuPart, first);
  }
  return b;
}

// The words of the evidence that placed a cluster's model.
std::string evidenceOf(const ClusterModel& model, const CapacityPlan& plan) {
  const int32_t i = model.against;
  const bool known = i >= 0 && i < static_cast<int32_t>(plan.clusters.size());
  return evidenceWords(
      model.evidence, i,
      known ? std::optional(plan.clusters[static_cast<size_t>(i)].core.core) : std::nullopt);
}

// Where the model number for a cluster with no model comes from, and fix filled with it: the
// number of its cores' own Cortex-A name; by an assumption, the design a semi-custom core is
// built on, the cores --layout states, or a stand-in that the evidence places.
std::string nameModel(Fix& fix, const ClusterModel& model, const CapacityPlan& plan,
                      const std::vector<int32_t>& cpus) {
  const ClusterCore& core = model.core;
  fix.model = model.model;
  fix.core = core.core != nullptr ? core.core->core : "";
  const std::string part = core.part ? hex(*core.part, 3) : std::string("?");
  const std::string own = ownPartWords(core.cpu, core.from_layout);
  switch (model.kind) {
    case ClusterModel::Kind::kOwn:
      if (core.from_layout) fix.assumption = layoutCoresAssumption(cpus, fix.core);
      return publishedNameFrom(core.core->vendor, core.implementer.value_or(0), part, fix.core,
                               own);
    case ClusterModel::Kind::kBase:
      fix.assumption = baseDesignAssumption(cpus, part, fix.core, model.model, core.from_layout);
      return baseDesignFrom(fix.core, own);
    default: {
      if (model.evidence.from != RankFrom::kNone) fix.rank_from = rankFromCode(model.evidence.from);
      const std::string evidence = evidenceOf(model, plan);
      fix.assumption =
          standInAssumption(cpus, standInWords(model.model, core.core, core.part,
                                               model.against != -1 ? evidence : std::string()));
      return evidenceOrderFrom(evidence);
    }
  }
}

// The blocker of a cluster that no model can place: rank-inverted or rank-unknown.
Blocker rankBlocker(const Failure& failure, const Report& report, const ClusterModel& model) {
  Blocker b = blockedBy(model.kind == ClusterModel::Kind::kInverted ? Blocker::Kind::kRankInverted
                                                                    : Blocker::Kind::kRankUnknown,
                        failure);
  b.cluster = model.cluster;
  b.against = model.against;
  b.evidence = model.evidence;
  b.cpus = cpusOf(model.mask);
  b.cpu = b.cpus.empty() ? -1 : b.cpus.front();
  b.online = report.kernel.online;
  return b;
}

}  // namespace

// A cluster with no model: a device-tree compatible string on its first CPU, below 16 as the
// per-CPU tables end there, that names a model the evidence agrees with.
Next capacityStep(const Failure& failure, const std::string& root, const Report& report,
                  const Layout& layout) {
  const std::vector<int32_t> cpus = cpusOf(failure.mask);
  if (cpus.empty()) return blocked(blockedBy(Blocker::Kind::kFailure, failure));
  const int32_t first = cpus.front();
  const std::optional<OwnPart> own = ownPart(root, cpus);
  Blocker b = noModel(failure, root, report, cpus, own);
  if (first >= VCODEC_MAX_CPUS) return blocked(b);
  const CapacityPlan plan = planCapacity(report, root, layout);
  const int32_t cluster = failure.cluster.value_or(0);
  if (cluster < 0 || cluster >= static_cast<int32_t>(plan.clusters.size())) return blocked(b);
  const ClusterModel& model = plan.clusters[static_cast<size_t>(cluster)];
  if (model.kind == ClusterModel::Kind::kInverted || model.kind == ClusterModel::Kind::kUnknown) {
    return blocked(rankBlocker(failure, report, model));
  }
  if (model.kind == ClusterModel::Kind::kFixed) return blocked(b);
  // Its cores' own number would go against the evidence: without the stand-in, that is what
  // blocks it.
  const CoreFacts* core = model.core.core;
  if (model.kind == ClusterModel::Kind::kStandIn && core != nullptr &&
      (core->cortex > 0 || core->base > 0)) {
    b = rankBlocker(failure, report, model);
    b.kind = Blocker::Kind::kRankInverted;
    b.own = core->cortex > 0 ? core->cortex : core->base;
  }
  Fix fix;
  fix.kind = Fix::Kind::kCompatible;
  fix.cpu = first;
  const std::string from = nameModel(fix, model, plan, cpus);
  const std::string path = cpuDir(first) + "of_node/compatible";
  // A device-tree compatible list: NUL-terminated strings.
  AddedFile file =
      kernelFile(path, "arm,cortex-a" + std::to_string(fix.model) + std::string(1, '\0'), from);
  file.rank_from = fix.rank_from;
  if (!fix.assumption.empty()) {
    file.basis = "assumption";
    file.assumption = fix.assumption;
  }
  if (const std::optional<std::string> theirs = deviceFile(root, path)) {
    // The device's own string names no Cortex-A number; only an assumption stands in for it.
    const std::string said = theirs->substr(0, theirs->find('\0'));
    fix.assumption = bothAssumptions(fix.assumption, compatibleStandInAssumption(path, said));
    file.replaces = true;
    file.basis = "assumption";
    file.assumption = fix.assumption;
    if (b.kind != Blocker::Kind::kPartNotNameable) {
      b.kind = Blocker::Kind::kNoKernelSource;
      b.missing = foreignCompatibleMissing(path);
    }
  }
  fix.add.push_back(file);
  if (!needsAssume(fix)) return fixed(fix);
  return assumed(fix, b);
}
