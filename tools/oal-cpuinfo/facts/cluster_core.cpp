// SPDX-License-Identifier: Apache-2.0
#include "facts/cluster_core.h"

#include <stdio.h>
#include <stdlib.h>

#include "facts/clusters.h"
#include "facts/kernel.h"
#include "files/tree.h"

// Works out which core a CPU or cluster has from /proc/cpuinfo text, and compares that with a
// stated layout and with the ranks in the library's record. layoutConflict and clusterCore call
// ownBlock for one CPU at a time, and each call reads the file again. parseLayout fills the Layout
// that layoutConflict tests and clusterCore falls back on. classDisagreements passes clusterCore
// an empty layout, while addRankFacts needs no parts and writes into the report's kernel view.
// Callers must test shared before part, since a shared block describes no single CPU.
OwnBlock ownBlock(const std::string& root, int32_t cpu) {
  OwnBlock out;
  const TreeRead read = readTreeFile(root, "/proc/cpuinfo");
  if (!read.ok) return out;
  const std::string& text = read.bytes;
  bool inBlock = false;
  bool partAfterAProcessor = false;
  int processorsSeen = 0;
  bool linesBetween = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    int number = 0;
    unsigned value = 0;
    if (sscanf(line.c_str(), "processor : %d", &number) == 1) {
      // Blank lines do not count as text between processor lines, and neither does anything before
      // the first one.
      if (processorsSeen > 0 && linesBetween) partAfterAProcessor = true;
      ++processorsSeen;
      linesBetween = false;
      inBlock = number == cpu;
      continue;
    }
    if (!line.empty()) linesBetween = true;
    if (!inBlock) continue;
    if (sscanf(line.c_str(), "CPU implementer : %x", &value) == 1) out.implementer = value;
    if (sscanf(line.c_str(), "CPU part : %x", &value) == 1) out.part = value;
  }
  // For "processor : 0", "processor : 1", then one part line, inBlock is on only for CPU 1 when
  // the part comes. Its part is filled in all the same, and only shared tells that it is not its
  // own.
  out.shared = processorsSeen > 1 && !partAfterAProcessor;
  return out;
}

// Items go into out as they are parsed, so after an error out still holds the earlier ones.
std::string parseLayout(const std::string& text, Layout& out) {
  size_t start = 0;
  // The <= lets an empty text or a trailing comma yield one last empty item, which is then refused
  // as malformed.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    const size_t colon = item.find(':');
    int first = 0;
    int last = 0;
    int used = 0;
    const std::string cpus = colon == std::string::npos ? item : item.substr(0, colon);
    // %n adds nothing to sscanf's return value, so used must equal the whole length to rule out
    // trailing text: "4-7x" converts two numbers but stops at 3 of 4 characters.
    const bool range = sscanf(cpus.c_str(), "%d-%d%n", &first, &last, &used) == 2 &&
                       used == static_cast<int>(cpus.size());
    if (!range) {
      used = 0;
      if (sscanf(cpus.c_str(), "%d%n", &first, &used) != 1 ||
          used != static_cast<int>(cpus.size())) {
        return "\"" + item + "\" is not CPUS:CORE (CPUS a number or a range such as 4-7)";
      }
      last = first;
    }
    if (colon == std::string::npos) return "\"" + item + "\" names no core (CPUS:CORE)";
    // "-3" passes the single-number scan as minus three, so the sign is caught here. The upper
    // limit matches the 32 bits of a cluster mask.
    if (first < 0 || last < first || last > 31) {
      return "\"" + cpus + "\" is not a range of CPUs 0 to 31";
    }
    const std::string name = item.substr(colon + 1);
    const CoreFacts* core = coreNamed(name);
    if (core == nullptr) return "\"" + name + "\" is no core of the parts table";
    for (int cpu = first; cpu <= last; ++cpu) {
      // emplace keeps the first entry, so "0-3:cortex-a55,3:cortex-x1" fails at CPU 3 even if both
      // items named the same core.
      if (!out.cores.emplace(cpu, core).second) {
        return "CPU " + std::to_string(cpu) + " is named twice";
      }
    }
  }
  return "";
}

std::string layoutConflict(const Layout& layout, const std::string& root) {
  for (const auto& [cpu, core] : layout.cores) {
    const OwnBlock block = ownBlock(root, cpu);
    if (block.shared || !block.part) continue;
    // A missing implementer line counts as 0, so a matching part number alone is not enough unless
    // the table's implementer is 0 too.
    if (block.part == core->part && block.implementer.value_or(0) == core->implementer) continue;
    const CoreFacts* seen = coreFacts(block.implementer.value_or(0), *block.part);
    char part[16];
    snprintf(part, sizeof part, "0x%03x", *block.part);
    return "--layout says CPU " + std::to_string(cpu) + " is " + core->core +
           ", but its own /proc/cpuinfo block says part " + part +
           (seen != nullptr ? std::string(" (") + seen->core + ")" : std::string()) +
           ": the layout is only for CPUs the capture could not see";
  }
  return "";
}

// Tries every CPU's own block before any layout entry, so a part read from a higher CPU wins over
// a core stated for a lower one.
ClusterCore clusterCore(const std::string& root, uint32_t mask, const Layout& layout) {
  ClusterCore out;
  const std::vector<int32_t> cpus = cpusOf(mask);
  for (int32_t cpu : cpus) {
    const OwnBlock block = ownBlock(root, cpu);
    if (block.shared || !block.part) continue;
    out.cpu = cpu;
    out.implementer = block.implementer;
    out.part = block.part;
    // This may be null for a part the table lacks. The search still ends here, and the layout is
    // not consulted for that cluster.
    out.core = coreFacts(block.implementer.value_or(0), *block.part);
    return out;
  }
  for (int32_t cpu : cpus) {
    const auto stated = layout.cores.find(cpu);
    if (stated == layout.cores.end()) continue;
    out.cpu = cpu;
    out.core = stated->second;
    out.implementer = out.core->implementer;
    out.part = out.core->part;
    out.from_layout = true;
    return out;
  }
  return out;
}

int coreClassRank(const ClusterCore& core) {
  return core.core != nullptr ? classRank(core.core->core_class) : 0;
}

std::vector<Disagreement> classDisagreements(const Report& report, const std::string& root) {
  std::vector<Disagreement> out;
  const VCodecCPUInfo& r = report.record;
  const int32_t n = shownClusters(r);
  if (report.result != 0 || n < 2) return out;
  std::vector<ClusterCore> cores(static_cast<size_t>(n));
  // With an empty layout, a disagreement can rest only on parts read from the files, not on what
  // the engineer stated.
  for (int32_t i = 0; i < n; ++i)
    cores[static_cast<size_t>(i)] = clusterCore(root, r.cpumask[i], Layout{});
  for (int32_t a = 0; a < n; ++a) {
    for (int32_t b = a + 1; b < n; ++b) {
      const ClusterCore& coreA = cores[static_cast<size_t>(a)];
      const ClusterCore& coreB = cores[static_cast<size_t>(b)];
      const int ca = coreClassRank(coreA);
      const int cb = coreClassRank(coreB);
      // Rank 0 means no known class, so the pair cannot be judged. Passing this test also ensures
      // that both core pointers used below are non-null.
      if (ca == 0 || cb == 0 || ca == cb) continue;
      // A tie counts as inverted: classes 1 and 3 with capacities 2 and 2 are reported, with
      // capacities 1 and 2 they are not.
      const bool inverted =
          ca < cb ? r.capacity[a] >= r.capacity[b] : r.capacity[b] >= r.capacity[a];
      if (!inverted) continue;
      Disagreement d;
      d.kind = Disagreement::Kind::kClass;
      d.a = a;
      d.b = b;
      d.rank_a = r.capacity[a];
      d.rank_b = r.capacity[b];
      d.file = "class";
      // For this kind, kernel_a and kernel_b carry the class ranks, and rank_a and rank_b the
      // record's capacities.
      d.kernel_a = ca;
      d.kernel_b = cb;
      d.core_a = coreA.core->core;
      d.core_b = coreB.core->core;
      d.class_a = classCode(coreA.core->core_class);
      d.class_b = classCode(coreB.core->core_class);
      out.push_back(d);
    }
  }
  return out;
}

namespace {

// The model the library's walk gives a cluster: its lowest CPU's that gives one.
int32_t walkedModel(const Report& report, uint32_t mask) {
  for (int32_t cpu : cpusOf(mask)) {
    for (const CpuFacts& c : report.cpus) {
      if (c.cpu == cpu && c.model != -1) return c.model;
    }
  }
  return -1;
}

}  // namespace

void addRankFacts(Report& report, const std::string& root) {
  KernelView& k = report.kernel;
  std::optional<int64_t> seen;
  k.capacity_flat = false;
  for (const KernelCpu& c : k.cpus) {
    if (!c.cpu_capacity) continue;
    // Once two values differ the flag stays false: 1024, 446, 446 gives true, false, false. A
    // single value counts as flat, no value does not.
    k.capacity_flat = !seen || (k.capacity_flat && *seen == *c.cpu_capacity);
    seen = c.cpu_capacity;
  }
  std::vector<int32_t> cpus;
  for (const KernelCpu& c : k.cpus) cpus.push_back(c.cpu);
  k.one_topology_cluster = deriveClusters(cpus, readGroupings(root, cpus)).one_physical;
  k.rank_notes.clear();
  const VCodecCPUInfo& r = report.record;
  const int32_t n = shownClusters(r);
  // The facts above hold for a failed query too, but its ranks are not compared. Clearing the
  // notes first keeps a repeated call from adding to old ones.
  if (report.result != 0) return;
  for (int32_t a = 0; a < n; ++a) {
    for (int32_t b = a + 1; b < n; ++b) {
      RankNote note;
      note.a = a;
      note.b = b;
      if (r.capacity[a] == r.capacity[b]) {
        note.rank = r.capacity[a];
        k.rank_notes.push_back(note);
        continue;
      }
      // Ranks that differ between clusters of different models need no note.
      if (walkedModel(report, r.cpumask[a]) != walkedModel(report, r.cpumask[b])) continue;
      note.kind = RankNote::Kind::kFirstFrequency;
      // Compares only the ends of the list, so a cluster with fewer than two operating points
      // never counts as rising.
      auto rises = [&](int32_t i) {
        const int32_t m = shownOpps(r, i);
        return m > 1 && r.opp_table[i][0] < r.opp_table[i][m - 1];
      };
      note.lowest_first = rises(a) && rises(b);
      k.rank_notes.push_back(note);
    }
  }
}
