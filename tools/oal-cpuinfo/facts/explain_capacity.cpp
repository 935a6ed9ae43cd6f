// SPDX-License-Identifier: Apache-2.0
// The capacity stage asks getProcessor about each cluster's CPUs from its lowest, up to the
// first that gives a model; a cluster where none does fails the stage.
#include "facts/stages.h"

std::vector<Events> splitLookups(const Events& events) {
  std::vector<Events> out(1);
  for (const Event& e : events) {
    out.back().push_back(e);
    if (e.kind == Event::Kind::kModel) out.emplace_back();
  }
  out.pop_back();
  return out;
}

namespace {

// Each lookup's opens: the last decides the model, an earlier one handed over to the device tree.
void lookupFiles(StageFacts& out, const Events& lookup) {
  const Event& model = lookup.back();
  std::vector<const Event*> opens;
  for (const Event& e : lookup) {
    if (e.kind == Event::Kind::kOpen) opens.push_back(&e);
  }
  for (size_t k = 0; k < opens.size(); ++k) {
    FileFact f = openFact(Stage::kCapacity, *opens[k]);
    if (opens[k]->opened && !opens[k]->directory) f.took.kind = Took::Kind::kLookup;
    f.took.cpu = model.cpu;
    const bool last = k + 1 == opens.size();
    f.took.model = last ? model.model : -1;
    f.took.tree_decides = !last;
    out.files.push_back(f);
  }
}

// Whether cluster i's lookups, from k on, found a model; k moves past them.
bool clusterFound(const std::vector<Events>& lookups, size_t& k, uint32_t mask) {
  for (size_t n = cpusOf(mask).size(); n > 0 && k < lookups.size(); --n) {
    if (lookups[k++].back().model != -1) return true;
  }
  return false;
}

}  // namespace

StageFacts explainCapacity(const Events& events, int32_t result, const VCodecCPUInfo& record) {
  StageFacts out;
  const std::vector<Events> lookups = splitLookups(events);
  for (const Events& lookup : lookups) lookupFiles(out, lookup);
  if (result == 0) return out;
  // Each cluster takes lookups for its CPUs in order until one gives a model.
  size_t k = 0;
  for (int32_t i = 0; i < shownClusters(record); ++i) {
    if (clusterFound(lookups, k, record.cpumask[i])) continue;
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
