// SPDX-License-Identifier: Apache-2.0
// The operating-point stage reads each cluster's power-manager dump; at the first that cannot
// be opened, cpufreq again from cluster 0: per cluster its first CPU's frequency list, accepted
// only when that CPU's affected_cpus names it.
#include "facts/stages.h"

namespace {

void values(Took& took, const VCodecCPUInfo& r, int32_t cluster) {
  took.kind = Took::Kind::kValues;
  took.cluster = cluster;
  took.count = shownOpps(r, cluster);
  took.first = took.count > 0 ? r.opp_table[cluster][0] : 0;
  took.last = took.count > 0 ? r.opp_table[cluster][took.count - 1] : 0;
}

// The next event of a kind for one entry, from k on; k moves past it.
const Event* next(const Events& events, size_t& k, Event::Kind kind, Entry entry) {
  for (; k < events.size(); ++k) {
    if (events[k].kind == kind && events[k].entry == entry) return &events[k++];
  }
  return nullptr;
}

Failure failureAt(int32_t cluster, int32_t cpu, uint32_t mask) {
  Failure f;
  f.stage = Stage::kOperatingPoints;
  f.cluster = cluster;
  f.cpu = cpu;
  f.mask = mask;
  return f;
}

// The failure of a per-CPU file the reader needed, or nothing when it opened.
std::optional<Failure> notOpened(Failure f, Entry entry, const Event* open,
                                 const TableSnapshot& tables) {
  f.entry = entry;
  if (open == nullptr) {
    f.cause = tables.path(entry) ? Cause::kFileMissing : Cause::kNullEntry;
    return f;
  }
  if (open->opened) return std::nullopt;
  f.cause = causeOfErrno(open->error);
  f.error = open->error;
  f.path = open->path;
  return f;
}

// The dumps, each with the values read, or the fallback it caused.
void dumpFiles(StageFacts& out, const Events& dumps) {
  for (size_t k = 0; k < dumps.size(); ++k) {
    const Event& e = dumps[k];
    if (e.kind != Event::Kind::kOpen) continue;
    out.files.push_back(openFact(Stage::kOperatingPoints, e));
    size_t c = k;
    const Event* close = next(dumps, c, Event::Kind::kClose, e.entry);
    if (e.opened && !e.directory && close != nullptr) {
      values(out.files.back().took, close->record, e.entry.index);
    }
    if (!e.opened) out.files.back().took.fallback = true;
  }
}

// What the affected-CPU list gave, from its scans between k and its close; k moves past it.
void readAffected(Took& list, const Events& scaling, size_t& k, Entry entry, int32_t cpu) {
  list.kind = Took::Kind::kAffected;
  list.cpu = cpu;
  const size_t scansFrom = k;
  next(scaling, k, Event::Kind::kClose, entry);
  for (size_t s = scansFrom; s < k && !list.among; ++s) {
    const Event& e = scaling[s];
    if (e.kind != Event::Kind::kScan || !(e.entry == entry)) continue;
    if (e.scan.result == 1) {
      list.listed.push_back(e.scan.values.at(0));
      list.among = e.scan.values.at(0) == cpu;
    } else if (e.scan.result == 0) {
      list.converted_all = false;
    }
  }
}

// One cluster of the cpufreq reader, from event k on: its files, or the failure where it stops.
std::optional<Failure> scalingCluster(StageFacts& out, const Events& scaling, size_t& k,
                                      const VCodecCPUInfo& topology, int32_t i,
                                      const TableSnapshot& tables) {
  const uint32_t mask = topology.cpumask[i];
  const int32_t cpu = firstCpu(mask);
  Failure here = failureAt(i, cpu, mask);
  if (cpu >= VCODEC_MAX_CPUS) {
    here.cause = Cause::kNoCpuInTables;
    return here;
  }
  const Entry freqEntry{Table::kScalingFrequencies, cpu};
  const Entry affectedEntry{Table::kAffectedCpus, cpu};
  // The frequency list opens first, then affected_cpus; both close before the next cluster.
  const Event* freq =
      tables.path(freqEntry) ? next(scaling, k, Event::Kind::kOpen, freqEntry) : nullptr;
  if (freq != nullptr) out.files.push_back(openFact(Stage::kOperatingPoints, *freq));
  if (std::optional<Failure> f = notOpened(here, freqEntry, freq, tables)) return f;
  const size_t freqFile = out.files.size() - 1;
  const Event* affected =
      tables.path(affectedEntry) ? next(scaling, k, Event::Kind::kOpen, affectedEntry) : nullptr;
  if (affected != nullptr) out.files.push_back(openFact(Stage::kOperatingPoints, *affected));
  if (std::optional<Failure> f = notOpened(here, affectedEntry, affected, tables)) return f;
  Took& list = out.files.back().took;
  readAffected(list, scaling, k, affectedEntry, cpu);
  if (!list.among) {
    here.cause = Cause::kFirstCpuNotAffected;
    here.entry = affectedEntry;
    here.path = affected->path;
    here.listed = list.listed;
    here.converted_all = list.converted_all;
    return here;
  }
  if (const Event* close = next(scaling, k, Event::Kind::kClose, freqEntry)) {
    values(out.files[freqFile].took, close->record, i);
  }
  return std::nullopt;
}

}  // namespace

StageFacts explainOperatingPoints(const Events& dumps, int32_t dumpResult, const Events& scaling,
                                  int32_t scalingResult, const VCodecCPUInfo& topology,
                                  const TableSnapshot& tables) {
  StageFacts out;
  dumpFiles(out, dumps);
  if (dumpResult == 0) return out;
  size_t k = 0;
  for (int32_t i = 0; i < shownClusters(topology); ++i) {
    if (std::optional<Failure> f = scalingCluster(out, scaling, k, topology, i, tables)) {
      // A failure the reader did not report is where its events end, not a refusal.
      if (scalingResult != 0) out.failure = f;
      return out;
    }
  }
  return out;
}
