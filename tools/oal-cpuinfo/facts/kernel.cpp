// SPDX-License-Identifier: Apache-2.0
#include "facts/kernel.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>

#include "facts/paths.h"
#include "files/tree.h"

// Reads the kernel's CPU files below a root and holds them against the library's record.
// readKernelView keeps each text with its white space collapsed, or parsed as a number, and leaves
// a value absent when its file cannot be read. compareWithKernel turns the related_cpus lists into
// 32-bit masks, matches them with the clusters' masks, and then compares ranks pair by pair. A
// value the kernel does not give never counts as a disagreement. collapse holds a blank back until
// the next visible character, which is how both ends get trimmed.
std::string collapse(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::vector<int32_t> parseCpuList(const std::string& text) {
  std::vector<int32_t> cpus;
  std::string item;
  auto flush = [&] {
    int first = 0;
    int last = 0;
    char dash = 0;
    // "0-3" converts all three parts; "8" stops after the first and falls to the single-number
    // case. An empty item, as between two separators, converts nothing and adds nothing.
    if (sscanf(item.c_str(), "%d%c%d", &first, &dash, &last) == 3 && dash == '-') {
      // The span test stops a huge range from filling memory; a backward range such as "3-0" adds
      // nothing.
      for (int cpu = first; cpu <= last && cpu - first < 4096; ++cpu) cpus.push_back(cpu);
    } else if (sscanf(item.c_str(), "%d", &first) == 1) {
      cpus.push_back(first);
    }
    item.clear();
  };
  // Lists come as "0-3,8" or, in related_cpus and affected_cpus, as "0 1 2 3".
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '\n' || c == '\t') {
      flush();
    } else {
      item += c;
    }
  }
  // The last item may have no separator after it, so it is still waiting here.
  flush();
  return cpus;
}

namespace {

std::optional<std::string> collapsedFile(const std::string& root, const std::string& path) {
  const TreeRead read = readTreeFile(root, path);
  if (!read.ok) return std::nullopt;
  return collapse(read.bytes);
}

std::optional<int64_t> number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  char* end = nullptr;
  const long long n = strtoll(text->c_str(), &end, 10);
  // Text that does not start with a number is absent, not 0, so it cannot pass for a real reading.
  // Anything after the number is ignored.
  if (end == text->c_str()) return std::nullopt;
  return n;
}

uint32_t maskOf(const std::string& list) {
  uint32_t mask = 0;
  for (int32_t cpu : parseCpuList(list)) {
    // A CPU from 32 up has no bit in the mask, and shifting by that much would be undefined.
    if (cpu >= 0 && cpu < 32) mask |= 1u << cpu;
  }
  return mask;
}

// The highest value the kernel gives among a cluster's CPUs.
template <typename Get>
std::optional<int64_t> clusterTop(const KernelView& k, uint32_t mask, Get get) {
  std::optional<int64_t> top;
  for (const KernelCpu& c : k.cpus) {
    const std::optional<int64_t> v = get(c);
    if (c.cpu < 0 || c.cpu >= 32 || ((mask >> c.cpu) & 1u) == 0 || !v) continue;
    // The first value found starts the maximum, so the result is absent only when no CPU of the
    // cluster gives one.
    top = std::max(top.value_or(*v), *v);
  }
  return top;
}

// A pair of clusters whose ranks the kernel's values order otherwise, or that share a rank
// although the kernel's values differ.
template <typename Get>
void compareRanks(std::vector<Disagreement>& out, const KernelView& k, const VCodecCPUInfo& r,
                  const char* file, Get get) {
  const int32_t n = shownClusters(r);
  for (int32_t a = 0; a < n; ++a) {
    for (int32_t b = a + 1; b < n; ++b) {
      const std::optional<int64_t> ka = clusterTop(k, r.cpumask[a], get);
      const std::optional<int64_t> kb = clusterTop(k, r.cpumask[b], get);
      if (!ka || !kb) continue;
      const int32_t ra = r.capacity[a];
      const int32_t rb = r.capacity[b];
      // With kernel values 512 and 1024, ranks 1 and 1 are shared and ranks 2 and 1 are inverted.
      // Different ranks over equal kernel values are not reported.
      const bool shared = ra == rb && *ka != *kb;
      const bool inverted = (ra<rb&& * ka> * kb) || (ra > rb && *ka < *kb);
      if (!shared && !inverted) continue;
      Disagreement d;
      d.kind = Disagreement::Kind::kRank;
      d.a = a;
      d.b = b;
      d.rank_a = ra;
      d.rank_b = rb;
      d.file = file;
      d.kernel_a = *ka;
      d.kernel_b = *kb;
      out.push_back(d);
    }
  }
}

}  // namespace

KernelView readKernelView(const std::string& root, const std::vector<int32_t>& cpus) {
  KernelView view;
  view.possible = collapsedFile(root, kCpuRoot + "possible");
  view.present = collapsedFile(root, kCpuRoot + "present");
  view.online = collapsedFile(root, kCpuRoot + "online");
  for (int32_t cpu : cpus) {
    const std::string dir = kCpuRoot + "cpu" + std::to_string(cpu) + "/";
    KernelCpu k;
    k.cpu = cpu;
    k.related_cpus = collapsedFile(root, dir + "cpufreq/related_cpus");
    k.cpu_capacity = number(collapsedFile(root, dir + "cpu_capacity"));
    k.cpuinfo_max_freq = number(collapsedFile(root, dir + "cpufreq/cpuinfo_max_freq"));
    // The CPU is added even when none of its files could be read, so view.cpus follows the order
    // of cpus.
    view.cpus.push_back(k);
  }
  return view;
}

std::vector<Disagreement> compareWithKernel(const KernelView& k, const VCodecCPUInfo& r,
                                            int32_t result) {
  std::vector<Disagreement> out;
  // When the topology stage failed there are no clusters to hold the policies against.
  if (result == VCODEC_CPUINFO_ERR_TOPOLOGY) return out;
  const int32_t n = shownClusters(r);
  std::vector<uint32_t> policies;
  for (const KernelCpu& c : k.cpus) {
    const uint32_t mask = c.related_cpus ? maskOf(*c.related_cpus) : 0;
    // Each CPU of a policy lists the same group, so CPUs 0 to 3 with "0 1 2 3" give the mask 0xf
    // four times and it is kept once. A zero mask means no usable list.
    if (mask != 0 && std::find(policies.begin(), policies.end(), mask) == policies.end()) {
      policies.push_back(mask);
    }
  }
  auto isCluster = [&](uint32_t mask) {
    for (int32_t i = 0; i < n; ++i) {
      if (r.cpumask[i] == mask) return true;
    }
    return false;
  };
  for (uint32_t policy : policies) {
    // Only an equal mask matches. A policy of 0-3 against clusters 0-1 and 2-3 is reported here,
    // and both clusters are reported by the next loop.
    if (isCluster(policy)) continue;
    Disagreement d;
    d.kind = Disagreement::Kind::kPolicyNotCluster;
    d.mask = policy;
    out.push_back(d);
  }
  // Without a single readable policy every cluster would look unmatched, so the loop is skipped.
  for (int32_t i = 0; i < n && !policies.empty(); ++i) {
    if (std::find(policies.begin(), policies.end(), r.cpumask[i]) == policies.end()) {
      Disagreement d;
      d.kind = Disagreement::Kind::kClusterNoPolicy;
      d.mask = r.cpumask[i];
      d.cluster = i;
      out.push_back(d);
    }
  }
  // Ranks are compared only when the whole query succeeded, and it takes two clusters to have an
  // order.
  if (result != 0 || n < 2) return out;
  compareRanks(out, k, r, "cpu_capacity", [](const KernelCpu& c) { return c.cpu_capacity; });
  compareRanks(out, k, r, "cpuinfo_max_freq",
               [](const KernelCpu& c) { return c.cpuinfo_max_freq; });
  return out;
}
