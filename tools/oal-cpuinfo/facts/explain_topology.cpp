// SPDX-License-Identifier: Apache-2.0
// The topology stage opens the flag, the count, then the per-cluster mask file, or else the
// little and big mask files; the first of these that it needs and cannot open decides.
#include <algorithm>

#include "facts/stages.h"

namespace {

const Event* openOf(const Events& events, Table table) {
  const auto it = std::find_if(events.begin(), events.end(), [&](const Event& e) {
    return e.kind == Event::Kind::kOpen && e.entry.table == table;
  });
  return it == events.end() ? nullptr : &*it;
}

const Event* closeOf(const Events& events, Table table) {
  const auto it = std::find_if(events.begin(), events.end(), [&](const Event& e) {
    return e.kind == Event::Kind::kClose && e.entry.table == table;
  });
  return it == events.end() ? nullptr : &*it;
}

std::vector<const Scan*> scansOf(const Events& events, Table table) {
  std::vector<const Scan*> out;
  for (const Event& e : events) {
    if (e.kind == Event::Kind::kScan && e.entry.table == table) out.push_back(&e.scan);
  }
  return out;
}

// What the library took from a topology file, from the record at its close.
void describe(FileFact& f, const Events& events) {
  if (!f.opened || f.directory) return;
  const Event* close = closeOf(events, f.entry.table);
  if (close == nullptr) return;
  const VCodecCPUInfo& r = close->record;
  switch (f.entry.table) {
    case Table::kIsBigLittle:
      f.took.kind = Took::Kind::kFlag;
      f.took.value = r.is_big_little;
      break;
    case Table::kNrClusters:
      f.took.kind = Took::Kind::kCount;
      f.took.value = r.nr_clusters;
      break;
    case Table::kCpusPerCluster: {
      f.took.kind = Took::Kind::kMasks;
      for (const Scan* s : scansOf(events, Table::kCpusPerCluster)) {
        if (s->result != 1 || f.took.masks.size() >= VCODEC_MAX_CLUSTERS) break;
        f.took.masks.push_back(r.cpumask[f.took.masks.size()]);
      }
      break;
    }
    case Table::kLittleCpumask:
    case Table::kBigCpumask:
      f.took.kind = Took::Kind::kMask;
      f.took.cluster = f.entry.table == Table::kLittleCpumask ? 0 : 1;
      f.took.masks = {r.cpumask[f.took.cluster]};
      break;
    default: break;
  }
}

// A file the stage needed: nothing when it opened, else the failure it makes.
std::optional<Failure> needed(const Events& events, Table table, const TableSnapshot& tables) {
  Failure f;
  f.stage = Stage::kTopology;
  f.entry = {table, 0};
  const Event* open = openOf(events, table);
  if (open == nullptr) {
    if (tables.path(f.entry)) return std::nullopt;  // not reached
    f.cause = Cause::kNullEntry;
    return f;
  }
  if (open->opened) return std::nullopt;
  f.cause = causeOfErrno(open->error);
  f.error = open->error;
  f.path = open->path;
  return f;
}

std::optional<Failure> failure(const Events& events, const VCodecCPUInfo& r,
                               const TableSnapshot& tables, bool cputopoExists) {
  for (Table table : {Table::kIsBigLittle, Table::kNrClusters}) {
    if (std::optional<Failure> f = needed(events, table, tables)) {
      f->no_cputopo = f->cause == Cause::kFileMissing && !cputopoExists;
      return f;
    }
  }
  if (r.nr_clusters < 1 || r.nr_clusters > VCODEC_MAX_CLUSTERS) {
    Failure f;
    f.stage = Stage::kTopology;
    f.cause = Cause::kClusterCountOutOfRange;
    f.entry = {Table::kNrClusters, 0};
    f.path = tables.path(f.entry);
    f.count = r.nr_clusters;
    const std::vector<const Scan*> scans = scansOf(events, Table::kNrClusters);
    f.count_converted = !scans.empty() && scans.front()->result == 1;
    return f;
  }
  // Without the per-cluster file, the little and the big mask files; not big.LITTLE reads
  // only the little one.
  const Table maskFiles[] = {Table::kLittleCpumask, Table::kBigCpumask};
  const int32_t reads = r.is_big_little == 0 ? 1 : r.nr_clusters;
  for (int32_t i = 0; i < reads; ++i) {
    if (i == 2) {
      Failure f;
      f.stage = Stage::kTopology;
      f.cause = Cause::kTooManyClustersForBigLittle;
      f.count = r.nr_clusters;
      f.cluster = 2;
      return f;
    }
    if (std::optional<Failure> f = needed(events, maskFiles[i], tables)) return f;
  }
  return std::nullopt;
}

}  // namespace

StageFacts explainTopology(const Events& events, int32_t result, const VCodecCPUInfo& after,
                           const TableSnapshot& tables, bool cputopoExists) {
  StageFacts out;
  for (const Event& e : events) {
    if (e.kind != Event::Kind::kOpen) continue;
    out.files.push_back(openFact(Stage::kTopology, e));
    describe(out.files.back(), events);
  }
  if (result != 0) out.failure = failure(events, after, tables, cputopoExists);
  return out;
}
