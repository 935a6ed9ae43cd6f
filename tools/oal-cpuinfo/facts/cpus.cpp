// SPDX-License-Identifier: Apache-2.0
// Once a CPU's processor line has matched, the library scans no more processor lines, so the
// last processor scan tells whether the block was found, and the last part scan what ended it.
#include "facts/cpus.h"

#include <stdio.h>
#include <string.h>

#include "data/parts.h"

namespace {

const Event* lastScan(const Events& events, Table table, const char* format) {
  const Event* found = nullptr;
  for (const Event& e : events) {
    if (e.kind == Event::Kind::kScan && e.entry.table == table && e.scan.format == format) {
      found = &e;
    }
  }
  return found;
}

const Event* openOf(const Events& events, Table table) {
  for (const Event& e : events) {
    if (e.kind == Event::Kind::kOpen && e.entry.table == table) return &e;
  }
  return nullptr;
}

// The implementer line of the block, as the library scanned it for a part.
std::optional<uint32_t> implementer(const Events& events) {
  std::optional<uint32_t> out;
  for (const Event& e : events) {
    if (e.kind != Event::Kind::kScan || e.scan.format != kPartFormat) continue;
    if (e.scan.result != 0) break;
    unsigned value = 0;
    if (sscanf(e.scan.text.c_str(), "CPU implementer : %x", &value) == 1) out = value;
  }
  return out;
}

void fromCpuinfo(CpuFacts& facts, const Events& lookup) {
  const Event* open = openOf(lookup, Table::kCpuinfo);
  if (open == nullptr || !open->opened) {
    facts.cpuinfo = CpuinfoFact::kUnreadable;
    facts.cpuinfo_error = open != nullptr ? open->error : 0;
    return;
  }
  facts.cpuinfo_folder = open->directory;
  const Event* processor = lastScan(lookup, Table::kCpuinfo, kProcessorFormat);
  const bool found = processor != nullptr && processor->scan.result != 0 &&
                     !processor->scan.values.empty() && processor->scan.values[0] == facts.cpu;
  if (!found) {
    facts.cpuinfo = CpuinfoFact::kNoProcessorLine;
    return;
  }
  const Event* part = lastScan(lookup, Table::kCpuinfo, kPartFormat);
  if (part == nullptr || part->scan.result == 0) {
    facts.cpuinfo = CpuinfoFact::kNoPartLine;
  } else if (part->scan.result == 1) {
    facts.cpuinfo = CpuinfoFact::kPart;
    facts.part = static_cast<uint32_t>(part->scan.values.at(0));
    facts.implementer = implementer(lookup);
    facts.part_name = partName(facts.implementer.value_or(0), *facts.part);
  } else {
    facts.cpuinfo = CpuinfoFact::kPartWithoutNumber;
  }
}

void fromDeviceTree(CpuFacts& facts, const Events& lookup) {
  const Event* open = openOf(lookup, Table::kCompatible);
  if (open == nullptr) {
    // The device tree was not asked when /proc/cpuinfo gave the model; otherwise the CPU lies
    // past the table or its entry names no file.
    if (facts.model != -1) return;
    facts.device_tree = facts.cpu < 0 || facts.cpu >= VCODEC_MAX_CPUS ? TreeFact::kOutOfRange
                                                                      : TreeFact::kNullEntry;
    return;
  }
  if (!open->opened) {
    facts.device_tree = TreeFact::kError;
    facts.tree_error = open->error;
    return;
  }
  const Event* scan = lastScan(lookup, Table::kCompatible, kCompatibleFormat);
  facts.device_tree =
      scan != nullptr && scan->scan.result == 1 ? TreeFact::kNumber : TreeFact::kNoNumber;
}

}  // namespace

CpuFacts cpuFacts(const Events& lookup) {
  CpuFacts facts;
  if (lookup.empty() || lookup.back().kind != Event::Kind::kModel) return facts;
  facts.cpu = lookup.back().cpu;
  facts.model = lookup.back().model;
  fromCpuinfo(facts, lookup);
  fromDeviceTree(facts, lookup);
  if (facts.model != -1) {
    facts.model_from = facts.device_tree == TreeFact::kNumber ? "device-tree" : "cpuinfo";
  }
  return facts;
}

std::set<int32_t> listedCpus(const Events& events) {
  std::set<int32_t> out;
  for (const Event& e : events) {
    if (e.kind == Event::Kind::kScan && e.scan.format == kProcessorFormat && e.scan.result == 1) {
      out.insert(static_cast<int32_t>(e.scan.values.at(0)));
    }
  }
  return out;
}
