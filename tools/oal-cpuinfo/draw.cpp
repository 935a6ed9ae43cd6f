// SPDX-License-Identifier: Apache-2.0
#include "draw.h"

#include <algorithm>

#include "cpu_rows.h"
#include "paths.h"
#include "summary.h"
#include "words.h"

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

}  // namespace

std::string unplacedWords(const Picture& picture) {
  std::string out = "CPUs in no cluster:";
  for (const DrawnCpu& cpu : picture.unplaced) {
    out += " " + std::to_string(cpu.cpu) + (cpu.offline ? " (offline)" : "");
  }
  return out;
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
  p.title = (root.empty() ? std::string("/") : root) +
            (added != nullptr ? " with plan's files" : "") + ": result " +
            std::to_string(report.result) + " " + resultName(report.result);
  const std::vector<CpuRow> rows = cpuRows(report);
  const std::optional<Failure>& f = report.failure;
  for (int32_t i = 0; i < shownClusters(report.record); ++i) {
    if (report.record.cpumask[i] == 0 && !(f && f->cluster == i)) continue;
    p.clusters.push_back(clusterOf(report, rows, i));
    p.top_rank = std::max(p.top_rank, p.clusters.back().rank);
  }
  std::ranges::stable_sort(p.clusters, [](const DrawnCluster& a, const DrawnCluster& b) {
    return (a.rank == 0 ? INT32_MAX : a.rank) < (b.rank == 0 ? INT32_MAX : b.rank);
  });
  if (f && !f->cluster) p.failed = failedWords(*f);
  for (const CpuRow& row : rows) {
    if (!row.cluster) p.unplaced.push_back({row.cpu, row.online == false});
  }
  if (added != nullptr) {
    for (const AddedFile& a : *added) {
      p.added.push_back(
          {a.path, a.basis == "assumption" ? "assumed: " + a.assumption : "added from " + a.from});
    }
  }
  if (report.domain) p.denied = deniedFiles(report);
  return p;
}
