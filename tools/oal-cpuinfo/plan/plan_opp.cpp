// SPDX-License-Identifier: Apache-2.0
// The plan's operating-point stage: a frequency list or affected_cpus from the kernel's other
// files, or by an assumption.
#include <stdio.h>

#include <algorithm>

#include "facts/kernel.h"
#include "facts/paths.h"
#include "plan/plan_stages.h"
#include "print/step_words.h"

namespace {

// The CPUs of the policy that holds cpu, where a related_cpus list names it: its own, or
// another CPU's.
std::optional<std::vector<int32_t>> policyOf(const std::string& root, int32_t cpu,
                                             const Report& report) {
  std::vector<int32_t> candidates = {cpu};
  for (const KernelCpu& k : report.kernel.cpus) candidates.push_back(k.cpu);
  for (int32_t c : candidates) {
    const std::optional<std::string> related = deviceFile(root, cpuDir(c) + "cpufreq/related_cpus");
    if (!related) continue;
    std::vector<int32_t> cpus = parseCpuList(*related);
    if (contains(cpus, cpu)) return cpus;
  }
  return std::nullopt;
}

// The first column of cpufreq's time_in_state, in its order.
std::optional<std::string> statsFrequencies(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    unsigned long long frequency = 0;
    if (sscanf(text.substr(start, end - start).c_str(), "%llu", &frequency) == 1) {
      out += (out.empty() ? "" : " ") + std::to_string(frequency);
    }
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  return out + "\n";
}

// Where the failing cluster stands: its first CPU, its policy if a related_cpus list names
// that CPU, and its CPUs.
struct ClusterAt {
  int32_t cpu = 0;
  bool online = true;
  std::optional<std::vector<int32_t>> policy;
  std::vector<int32_t> cpus;
};

// The CPUs, online ones first: an offline CPU's files may be another policy's, or gone.
std::vector<int32_t> onlineFirst(const Report& report, std::vector<int32_t> cpus) {
  std::stable_partition(cpus.begin(), cpus.end(),
                        [&](int32_t cpu) { return isOnline(report, cpu); });
  return cpus;
}

// A frequency list from another CPU: its scaling_available_frequencies, else the first column
// of its cpufreq stats.
std::optional<AddedFile> frequenciesOf(const std::string& root, const std::string& path,
                                       const ClusterAt& at, const std::vector<int32_t>& mates,
                                       const std::string& of) {
  for (int32_t mate : mates) {
    const std::string list = cpuDir(mate) + "cpufreq/scaling_available_frequencies";
    const std::optional<std::string> text = mate != at.cpu ? deviceFile(root, list) : std::nullopt;
    if (text) return kernelFile(path, *text, mateFileFrom(mate, list, of));
  }
  for (int32_t mate : mates) {
    const std::string stats = cpuDir(mate) + "cpufreq/stats/time_in_state";
    const std::optional<std::string> text = deviceFile(root, stats);
    const std::optional<std::string> values = text ? statsFrequencies(*text) : std::nullopt;
    if (values) return kernelFile(path, *values, statsFrom(stats, of));
  }
  return std::nullopt;
}

// Whether the device's own frequency lists run from the lowest: the first with two values.
bool devicesListsRise(const std::string& root, const Report& report) {
  for (const KernelCpu& k : report.kernel.cpus) {
    const std::optional<std::string> text =
        deviceFile(root, cpuDir(k.cpu) + "cpufreq/scaling_available_frequencies");
    long long a = 0;
    long long b = 0;
    if (text && sscanf(text->c_str(), "%lld %lld", &a, &b) == 2 && a != b) return a < b;
  }
  return false;
}

// The kernel's cpuinfo_max_freq and cpuinfo_min_freq of a CPU that has both, in the order of
// the device's own lists.
std::optional<AddedFile> boundsOf(const std::string& root, const std::string& path,
                                  const ClusterAt& at, const Report& report) {
  std::vector<int32_t> mates = at.policy.value_or(std::vector<int32_t>{});
  mates.insert(mates.end(), at.cpus.begin(), at.cpus.end());
  for (int32_t mate : mates) {
    const std::optional<std::string> high =
        deviceFile(root, cpuDir(mate) + "cpufreq/cpuinfo_max_freq");
    const std::optional<std::string> low =
        deviceFile(root, cpuDir(mate) + "cpufreq/cpuinfo_min_freq");
    long long max = 0;
    long long min = 0;
    if (!high || !low || sscanf(high->c_str(), "%lld", &max) != 1 ||
        sscanf(low->c_str(), "%lld", &min) != 1) {
      continue;
    }
    const bool rise = devicesListsRise(root, report);
    const std::string content =
        std::to_string(rise ? min : max) + " " + std::to_string(rise ? max : min) + "\n";
    return assumedFile(path, content, boundsFrom(mate), boundsAssumption(at.cpu, mate, rise));
  }
  return std::nullopt;
}

// A missing frequency list: another CPU's of the same policy, or its cpufreq stats; by an
// assumption, another CPU's of the same cluster, the kernel's bounds, or no operating point.
Next frequencies(const Failure& failure, const std::string& root, const Report& report,
                 const ClusterAt& at) {
  const std::string& path = *failure.path;
  Fix fix;
  fix.kind = Fix::Kind::kFrequencies;
  fix.cpu = at.cpu;
  if (at.policy) {
    const std::optional<AddedFile> file =
        frequenciesOf(root, path, at, onlineFirst(report, *at.policy), samePolicyOf(*at.policy));
    if (file) {
      fix.add.push_back(*file);
      return fixed(fix);
    }
  }
  std::optional<AddedFile> file =
      frequenciesOf(root, path, at, onlineFirst(report, at.cpus), sameClusterOf(at.cpus));
  if (file) {
    file->basis = "assumption";
    file->assumption = clusterFrequenciesAssumption(at.cpu, file->from);
  }
  if (!file) file = boundsOf(root, path, at, report);
  if (!file) {
    file = assumedFile(path, "", noFrequencyFrom(), noOperatingPointAssumption(at.cpu));
  }
  fix.assumption = file->assumption;
  fix.add.push_back(*file);
  // The assumed list must also pass the check of the CPU's own affected_cpus, which assumes
  // only what it names.
  const std::string affected = cpuDir(at.cpu) + "cpufreq/affected_cpus";
  if (!deviceHas(root, affected)) {
    fix.add.push_back(at.policy
                          ? kernelFile(affected, listText(*at.policy) + "\n", policyCpusFrom())
                          : assumedFile(affected, listText(at.cpus) + "\n", clusterCpusFrom(),
                                        clusterAffectedAssumption(at.cpu, at.cpus)));
  }
  Blocker b =
      blockedBy(at.online ? Blocker::Kind::kNoKernelSource : Blocker::Kind::kCpuOffline, failure);
  b.cpu = at.cpu;
  b.online = report.kernel.online;
  b.missing = missingWords(Missing::kFrequencyList, at.cpu);
  return assumed(fix, b);
}

// A missing affected_cpus: another CPU's of the same policy that names this one, or the
// policy; by an assumption, the cluster. replacing: the device's own list leaves the CPU out.
Next affectedCpus(const Failure& failure, const std::string& root, const Report& report,
                  const ClusterAt& at, bool replacing) {
  Fix fix;
  fix.kind = Fix::Kind::kAffected;
  fix.cpu = at.cpu;
  if (!replacing && at.policy) {
    for (int32_t mate : *at.policy) {
      const std::string path = cpuDir(mate) + "cpufreq/affected_cpus";
      const std::optional<std::string> text =
          mate != at.cpu ? deviceFile(root, path) : std::nullopt;
      if (!text || !contains(parseCpuList(*text), at.cpu)) continue;
      fix.add.push_back(kernelFile(*failure.path, *text, mateFileFrom(mate, path, samePolicyOf())));
      return fixed(fix);
    }
  }
  if (at.policy) {
    fix.add.push_back(kernelFile(*failure.path, listText(*at.policy) + "\n", policyCpusFrom()));
  } else {
    fix.assumption = sharedPolicyAssumption(at.cpu);
    fix.add.push_back(
        assumedFile(*failure.path, listText(at.cpus) + "\n", clusterCpusFrom(), fix.assumption));
  }
  if (replacing) {
    fix.add.back().replaces = true;
    if (fix.assumption.empty()) {
      fix.assumption = affectedStandInAssumption(at.cpu, at.online);
    }
  }
  if (!needsAssume(fix)) return fixed(fix);
  Blocker b = blockedBy(at.online ? Blocker::Kind::kFailure : Blocker::Kind::kCpuOffline, failure);
  b.cpu = at.cpu;
  b.online = report.kernel.online;
  return assumed(fix, b);
}

}  // namespace

Next operatingPointStep(const Failure& failure, const std::string& root, const Report& report) {
  const int32_t cpu = failure.cpu;
  if (cpu < 0 || cpu >= VCODEC_MAX_CPUS || !failure.path) {
    return blocked(blockedBy(Blocker::Kind::kFailure, failure));
  }
  ClusterAt at;
  at.cpu = cpu;
  at.online = isOnline(report, cpu);
  at.policy = policyOf(root, cpu, report);
  at.cpus = cpusOf(failure.mask);
  if (at.cpus.empty()) at.cpus = {cpu};
  if (failure.cause == Cause::kFileMissing && failure.entry.table == Table::kScalingFrequencies) {
    return frequencies(failure, root, report, at);
  }
  if (failure.cause == Cause::kFileMissing && failure.entry.table == Table::kAffectedCpus) {
    return affectedCpus(failure, root, report, at, false);
  }
  if (failure.cause == Cause::kFirstCpuNotAffected) {
    return affectedCpus(failure, root, report, at, true);
  }
  return blocked(blockedBy(Blocker::Kind::kFailure, failure));
}
