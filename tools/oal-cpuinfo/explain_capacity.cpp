// SPDX-License-Identifier: Apache-2.0
// The capacity stage asks getProcessor about each cluster's CPUs from its lowest, up to the
// first that gives a model; a cluster where none does fails the stage.
#include "stages.h"

std::vector<Events> splitLookups(const Events& events) {
  std::vector<Events> out(1);
  for (const Event& e : events) {
    out.back().push_back(e);
    if (e.kind == Event::Kind::kModel) out.emplace_back();
  }
  out.pop_back();
  return out;
}

StageFacts explainCapacity(const Events& events, int32_t result, const VCodecCPUInfo& record) {
  StageFacts out;
  const std::vector<Events> lookups = splitLookups(events);
  for (const Events& lookup : lookups) {
    const Event& model = lookup.back();
    std::vector<const Event*> opens;
    for (const Event& e : lookup) {
      if (e.kind == Event::Kind::kOpen) opens.push_back(&e);
    }
    for (size_t k = 0; k < opens.size(); ++k) {
      const Event& e = *opens[k];
      FileFact f = openFact(Stage::kCapacity, e);
      if (e.opened && !e.directory) f.took.kind = Took::Kind::kLookup;
      f.took.cpu = model.cpu;
      const bool last = k + 1 == opens.size();
      f.took.model = last ? model.model : -1;
      f.took.tree_decides = !last;
      out.files.push_back(f);
    }
  }
  if (result == 0) return out;
  // Each cluster takes lookups for its CPUs in order until one gives a model.
  size_t k = 0;
  for (int32_t i = 0; i < shownClusters(record); ++i) {
    bool found = false;
    for (int32_t cpu : cpusOf(record.cpumask[i])) {
      if (k >= lookups.size()) break;
      (void)cpu;
      if (lookups[k++].back().model != -1) {
        found = true;
        break;
      }
    }
    if (found) continue;
    Failure f;
    f.stage = Stage::kCapacity;
    f.cause = Cause::kNoCoreModel;
    f.cluster = i;
    f.mask = record.cpumask[i];
    if (!out.files.empty() && !cpusOf(f.mask).empty()) f.path = out.files.back().path;
    out.failure = f;
    return out;
  }
  return out;
}
