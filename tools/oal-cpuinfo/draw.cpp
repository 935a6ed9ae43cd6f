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

}  // namespace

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
  const VCodecCPUInfo& r = report.record;
  p.title = (root.empty() ? std::string("/") : root) + (added ? " with plan's files" : "") +
            ": result " + std::to_string(report.result) + " " + resultName(report.result);
  const std::vector<CpuRow> rows = cpuRows(report);
  const std::optional<Failure>& f = report.failure;
  for (int32_t i = 0; i < shownClusters(r); ++i) {
    if (r.cpumask[i] == 0 && !(f && f->cluster == i)) continue;
    DrawnCluster c;
    c.index = i;
    for (int32_t cpu : cpusOf(r.cpumask[i])) {
      const auto row = std::ranges::find_if(rows, [&](const CpuRow& w) { return w.cpu == cpu; });
      c.cpus.push_back({cpu, row != rows.end() && row->online == false});
    }
    c.core = clusterCore(report, r.cpumask[i]);
    // The stages run in order over every cluster: a topology failure leaves no operating
    // points, an operating-point failure none from its cluster on.
    c.opps_read = !f || f->stage == Stage::kCapacity ||
                  (f->stage == Stage::kOperatingPoints && f->cluster && i < *f->cluster);
    c.nr_opps = r.nr_opps[i];
    c.opps.assign(r.opp_table[i], r.opp_table[i] + shownOpps(r, i));
    std::ranges::sort(c.opps);
    c.rank = r.capacity[i];
    if (f && f->cluster == i) c.failed = failedWords(*f);
    p.top_rank = std::max(p.top_rank, c.rank);
    p.clusters.push_back(c);
  }
  std::ranges::stable_sort(p.clusters, [](const DrawnCluster& a, const DrawnCluster& b) {
    return (a.rank == 0 ? INT32_MAX : a.rank) < (b.rank == 0 ? INT32_MAX : b.rank);
  });
  if (f && !f->cluster) p.failed = failedWords(*f);
  if (added) {
    for (const AddedFile& a : *added) {
      p.added.push_back(
          {a.path, a.basis == "assumption" ? "assumed: " + a.assumption : "added from " + a.from});
    }
  }
  if (report.domain) {
    for (const FileFact& file : report.files) {
      const bool seen =
          std::ranges::any_of(p.denied, [&](const DrawnFile& d) { return d.path == file.path; });
      if (file.allowed == false && !seen) {
        p.denied.push_back({file.path, *report.domain + " may not read it"});
      }
    }
  }
  return p;
}
