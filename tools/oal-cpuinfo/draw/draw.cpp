// SPDX-License-Identifier: Apache-2.0
#include "draw/draw.h"

#include <stdio.h>

#include <algorithm>

#include "facts/paths.h"
#include "files/printable.h"
#include "print/cpu_rows.h"
#include "print/summary.h"
#include "print/words.h"

namespace {

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.ends_with(end);
}

std::string failedWords(const Failure& f) {
  std::string deciding = f.path ? shortPath(*f.path) : entryName(f.entry);
  if (deciding.empty()) deciding = "a check";
  return stageWords(f.stage) + " failed (" + causeCode(f.cause) + "): " + deciding;
}

DrawnCluster clusterOf(const Report& report, const std::vector<CpuRow>& rows, int32_t i) {
  const VCodecCPUInfo& r = report.record;
  const std::optional<Failure>& f = report.failure;
  DrawnCluster c;
  c.index = i;
  for (int32_t cpu : cpusOf(r.cpumask[i])) {
    const auto row = std::ranges::find_if(rows, [&](const CpuRow& w) { return w.cpu == cpu; });
    c.cpus.push_back({cpu, row != rows.end() && row->online == false});
  }
  c.core = clusterCore(report, r.cpumask[i]);
  c.opps_read = oppsRead(report, i);
  c.nr_opps = r.nr_opps[i];
  c.opps.assign(r.opp_table[i], r.opp_table[i] + shownOpps(r, i));
  std::ranges::sort(c.opps);
  c.rank = r.capacity[i];
  if (f && f->cluster == i) c.failed = failedWords(*f);
  return c;
}

// Whether plan's files make the cluster's model a stand-in: a compatible file of one of its CPUs
// placed by evidence.
bool standInAdded(const std::vector<AddedFile>* added, uint32_t mask) {
  if (added == nullptr) return false;
  return std::ranges::any_of(*added, [&](const AddedFile& a) {
    int cpu = -1;
    return a.rank_from && sscanf(a.path.c_str(), "/sys/devices/system/cpu/cpu%d/", &cpu) == 1 &&
           cpu >= 0 && cpu < 32 && ((mask >> cpu) & 1u) != 0;
  });
}

// The CPUs of rows that no cluster holds, grouped by their cpufreq policy as the kernel lists
// it, in the order of each policy's first CPU; a CPU with no policy is left out.
std::vector<DrawnCluster> policiesOf(const Report& report, const std::vector<CpuRow>& rows) {
  std::vector<int32_t> firsts;
  for (const CpuRow& row : rows) {
    if (!row.cluster && row.policy) firsts.push_back(*row.policy);
  }
  std::ranges::sort(firsts);
  firsts.erase(std::unique(firsts.begin(), firsts.end()), firsts.end());
  std::vector<DrawnCluster> out;
  for (int32_t first : firsts) {
    DrawnCluster c;
    c.index = static_cast<int32_t>(out.size());
    c.policy = true;
    uint32_t mask = 0;
    for (const CpuRow& row : rows) {
      if (row.cluster || row.policy != first) continue;
      c.cpus.push_back({row.cpu, row.online == false});
      if (row.cpu >= 0 && row.cpu < 32) mask |= 1u << row.cpu;
    }
    c.core = clusterCore(report, mask);
    out.push_back(c);
  }
  return out;
}

// The files the report's domain may not read, each once.
std::vector<DrawnFile> deniedFiles(const Report& report) {
  std::vector<DrawnFile> out;
  for (const FileFact& file : report.files) {
    const bool seen =
        std::ranges::any_of(out, [&](const DrawnFile& d) { return d.path == file.path; });
    if (file.allowed == false && !seen) {
      out.push_back({file.path, *report.domain + " may not read it"});
    }
  }
  return out;
}

// The lowest and highest operating point of every ladder.
void setScale(Picture& p) {
  bool first = true;
  for (const DrawnCluster& c : p.clusters) {
    if (!c.opps_read || c.opps.empty()) continue;
    p.low_khz = first ? c.opps.front() : std::min(p.low_khz, c.opps.front());
    p.high_khz = first ? c.opps.back() : std::max(p.high_khz, c.opps.back());
    first = false;
  }
}

// The boxes in their order, the frequency scale, the failure of no one cluster and the CPUs no
// box holds.
void placeClusters(Picture& p, const Report& report, const std::vector<AddedFile>* added) {
  const std::vector<CpuRow> rows = cpuRows(report);
  const std::optional<Failure>& f = report.failure;
  for (int32_t i = 0; i < shownClusters(report.record); ++i) {
    if (report.record.cpumask[i] == 0 && !(f && f->cluster == i)) continue;
    p.clusters.push_back(clusterOf(report, rows, i));
    DrawnCluster& c = p.clusters.back();
    c.stand_in = c.core.starts_with("stand-in") || standInAdded(added, report.record.cpumask[i]);
    p.top_rank = std::max(p.top_rank, c.rank);
  }
  std::ranges::stable_sort(p.clusters, [](const DrawnCluster& a, const DrawnCluster& b) {
    return (a.rank == 0 ? INT32_MAX : a.rank) < (b.rank == 0 ? INT32_MAX : b.rank);
  });
  setScale(p);
  if (f && !f->cluster) p.failed = failedWords(*f);
  const bool grouped = f && f->stage == Stage::kTopology;
  if (grouped) {
    for (DrawnCluster& c : policiesOf(report, rows)) p.clusters.push_back(std::move(c));
  }
  for (const CpuRow& row : rows) {
    if (!row.cluster && !(grouped && row.policy)) {
      p.unplaced.push_back({row.cpu, row.online == false});
    }
  }
}

}  // namespace

std::string unplacedWords(const Picture& picture) {
  std::string out = "CPUs in no cluster:";
  for (const DrawnCpu& cpu : picture.unplaced) {
    out += " " + std::to_string(cpu.cpu) + (cpu.offline ? " (offline)" : "");
  }
  return out;
}

std::string headingWords(const DrawnCluster& c) {
  if (c.policy) {
    uint32_t mask = 0;
    for (const DrawnCpu& cpu : c.cpus) {
      if (cpu.cpu >= 0 && cpu.cpu < 32) mask |= 1u << cpu.cpu;
    }
    return "cpufreq policy " + cpuList(mask) + ", not a cluster";
  }
  return "cluster " + std::to_string(c.index) +
         (c.rank != 0 ? ", rank " + std::to_string(c.rank) : ", no rank") +
         (c.stand_in ? ", stand-in" : "");
}

double onScale(const Picture& picture, int32_t value) {
  const double low = picture.low_khz;
  const double span = picture.high_khz - low;
  if (span <= 0) return 1.0;
  return std::clamp((value - low) / span, 0.0, 1.0);
}

std::optional<DrawFormat> drawFormatOf(const std::string& file) {
  if (file == "-") return DrawFormat::kStdout;
  if (endsWith(file, ".png")) return DrawFormat::kPng;
  if (endsWith(file, ".svg")) return DrawFormat::kSvg;
  if (endsWith(file, ".pdf")) return DrawFormat::kPdf;
  if (endsWith(file, ".txt")) return DrawFormat::kText;
  return std::nullopt;
}

Picture pictureOf(const Report& report, const std::string& root,
                  const std::vector<AddedFile>* added) {
  Picture p;
  const std::string tree = treeWords(report);
  // Every output takes the title as it is: one rule makes it safe for a terminal, an SVG, a
  // PDF's metadata and a surface's width.
  p.title = printableShort((root.empty() ? std::string("/") : root) +
                           (tree.empty() ? "" : " (" + tree + ")") +
                           (added != nullptr ? " with plan's files" : "") +
                           (report.domain ? " as " + *report.domain : "") + ": result " +
                           std::to_string(report.result) + " " + resultName(report.result));
  placeClusters(p, report, added);
  if (added != nullptr) {
    for (const AddedFile& a : *added) {
      const bool assumed = a.basis == "assumption";
      p.added.push_back(
          {printableShort(a.path),
           printableShort(assumed ? "assumed: " + a.assumption : "added from " + a.from), assumed});
    }
  }
  if (report.domain) p.denied = deniedFiles(report);
  return p;
}
