// SPDX-License-Identifier: Apache-2.0
// Runs the library's stages one by one on a record, the way the query runs them, with every call
// of theirs traced; each stage's events become its facts. The query itself then runs on a second
// record through the service table, and both must end alike.
#include <limits.h>
#include <string.h>

#include <algorithm>
#include <set>

#include "facts/cluster_core.h"
#include "facts/cpus.h"
#include "facts/explain.h"
#include "facts/identity.h"
#include "facts/kernel.h"
#include "facts/paths.h"
#include "facts/stages.h"
#include "facts/trace.h"
#include "files/tree.h"

namespace {

void add(Report& report, StageFacts facts) {
  for (FileFact& f : facts.files) report.files.push_back(std::move(f));
  if (facts.failure) report.failure = std::move(facts.failure);
}

// The folder of an entry's file exists below root.
bool folderExists(const std::string& root, const std::optional<std::string>& path) {
  if (!path || path->empty()) return false;
  return inspectPath(root, path->substr(0, path->rfind('/'))).kind == TreeKind::kDirectory;
}

// What the phone refused at capture is refused again here, so the library meets it too; so is
// what a domain's policy refuses it, for the query as that domain runs it.
std::set<std::string> refusedAtCapture(const Report& report, std::set<std::string> out) {
  if (!report.capture) return out;
  for (const CaptureLine& line : report.capture->lines) {
    if (line.status == "permission denied") out.insert(line.path);
  }
  return out;
}

// The stages as the query runs them, on a cleared record. Returns the capacity stage's lookups.
std::vector<Events> walk(Report& report, const std::string& root, const TableSnapshot& tables,
                         const std::set<std::string>& refused) {
  VCodecCPUInfo& r = report.record;
  memset(&r, 0, sizeof r);
  Trace trace(root, &r, refusedAtCapture(report, refused));
  const int32_t topology = VCodecQueryCPUTopoInfo(&r);
  const bool cputopo = folderExists(root, tables.path({Table::kIsBigLittle, 0}));
  add(report, explainTopology(trace.take(), topology, r, tables, cputopo));
  if (topology != 0) {
    report.result = VCODEC_CPUINFO_ERR_TOPOLOGY;
    return {};
  }
  // With 1 to 4 clusters, the dump reader does what the query's own dump loop does.
  const VCodecCPUInfo afterTopology = r;
  const int32_t dumps = VCodecQueryOPPTableFromPPM(&r);
  const Events dumpEvents = trace.take();
  const int32_t scaling = dumps != 0 ? VCodecQueryOPPTableFromScalingAvailableFrequencies(&r) : 0;
  add(report,
      explainOperatingPoints(dumpEvents, dumps, trace.take(), scaling, afterTopology, tables));
  if (scaling != 0) {
    report.result = VCODEC_CPUINFO_ERR_OPP_TABLE;
    return {};
  }
  const int32_t capacity = VCodecQueryCPUCapacity(&r);
  const Events capacityEvents = trace.take();
  add(report, explainCapacity(capacityEvents, capacity, r));
  report.result = capacity == 0 ? 0 : VCODEC_CPUINFO_ERR_CAPACITY;
  return splitLookups(capacityEvents);
}

// The query itself, through the table as a codec calls it.
std::optional<std::string> checkAgainstQuery(const Report& report, const std::string& root,
                                             const std::set<std::string>& refused) {
  jpeg_oal_funcs oal;
  if (jpeg_queryOAL(JPEG_OAL_VERSION, JPEG_OAL_FUNCS_SIZE, &oal) != 0) {
    return "the library refused the service table";
  }
  VCodecCPUInfo record;
  memset(&record, 0x5A, sizeof record);
  Events events;
  int32_t result;
  {
    Trace trace(root, &record, refusedAtCapture(report, refused));
    result = oal.oal_query_cpu_info(&record);
    events = trace.take();
  }
  std::vector<std::pair<std::string, bool>> queryOpens;
  std::vector<std::pair<std::string, bool>> walkOpens;
  for (const Event& e : events) {
    if (e.kind == Event::Kind::kOpen) queryOpens.emplace_back(e.path, e.opened);
  }
  for (const FileFact& f : report.files) walkOpens.emplace_back(f.path, f.opened);
  if (result != report.result) {
    return "the query returned " + std::to_string(result) + ", the stages one by one " +
           std::to_string(report.result);
  }
  if (memcmp(&record, &report.record, sizeof record) != 0) {
    return "the query's record differs from the one the stages left";
  }
  if (queryOpens != walkOpens) return "the query opened other files than the stages one by one";
  if (report.result != 0 && !report.failure) {
    return "the stages failed in a way their events do not show";
  }
  return std::nullopt;
}

Events lookup(const Report& report, const std::string& root, int32_t cpu,
              const std::set<std::string>& refused) {
  Trace trace(root, nullptr, refusedAtCapture(report, refused));
  getProcessor(cpu);
  return trace.take();
}

// The first string of a device-tree compatible file, for display.
std::string compatibleText(const std::string& root, const std::optional<std::string>& path) {
  if (!path) return "";
  const TreeRead read = readTreeFile(root, *path);
  std::string text = collapse(read.bytes.substr(0, read.bytes.find('\0')));
  if (text.size() > 80) text = text.substr(0, 80) + "...";
  return text;
}

// Every CPU worth describing: those the kernel calls possible, those the library's scans of
// /proc/cpuinfo name, and those of the clusters; masks name no CPU past 31.
std::set<int32_t> cpusWorthDescribing(const Report& report, const std::string& root,
                                      std::vector<Events>& capacityLookups,
                                      const std::set<std::string>& refused) {
  std::set<int32_t> cpus;
  if (const TreeRead possible = readTreeFile(root, kCpuRoot + "possible"); possible.ok) {
    for (int32_t cpu : parseCpuList(possible.bytes)) cpus.insert(cpu);
  }
  // No CPU has this number, so this lookup scans every processor line.
  capacityLookups.push_back(lookup(report, root, INT32_MIN, refused));
  for (const Events& events : capacityLookups) {
    for (int32_t cpu : listedCpus(events)) cpus.insert(cpu);
  }
  for (int32_t i = 0; i < shownClusters(report.record); ++i) {
    for (int32_t cpu : cpusOf(report.record.cpumask[i])) cpus.insert(cpu);
  }
  return cpus;
}

void describeCpus(Report& report, const std::string& root, const TableSnapshot& tables,
                  std::vector<Events> capacityLookups, const std::set<std::string>& refused) {
  for (int32_t cpu : cpusWorthDescribing(report, root, capacityLookups, refused)) {
    if (cpu < 0 || cpu >= 32) continue;
    const Events* events = nullptr;
    for (const Events& l : capacityLookups) {
      if (!l.empty() && l.back().cpu == cpu) events = &l;
    }
    const Events own = events == nullptr ? lookup(report, root, cpu, refused) : Events{};
    CpuFacts facts = cpuFacts(events != nullptr ? *events : own);
    if (facts.device_tree == TreeFact::kNumber || facts.device_tree == TreeFact::kNoNumber) {
      facts.compatible = compatibleText(root, tables.path({Table::kCompatible, cpu}));
    }
    report.cpus.push_back(std::move(facts));
  }
}

// The failing cluster's CPUs that the kernel's online list lacks.
void addOfflineCpus(Report& report) {
  if (!report.failure || !report.failure->cluster || !report.kernel.online) return;
  const int32_t cluster = *report.failure->cluster;
  if (cluster < 0 || cluster >= shownClusters(report.record)) return;
  const std::vector<int32_t> online = parseCpuList(*report.kernel.online);
  for (int32_t cpu : cpusOf(report.record.cpumask[cluster])) {
    if (std::find(online.begin(), online.end(), cpu) == online.end()) {
      report.failure->offline_cpus.push_back(cpu);
    }
  }
  report.failure->online = report.kernel.online;
}

}  // namespace

Report explainDevice(const std::string& root, const std::set<std::string>& refused) {
  Report report;
  report.capture = readCaptureList(root);
  report.device = identityOf(report.capture);
  const TreeRead cpuinfo = readTreeFile(root, "/proc/cpuinfo");
  report.arm64 = arm64Of(report.device.abilist,
                         cpuinfo.ok ? std::optional<std::string>(cpuinfo.bytes) : std::nullopt);
  const TableSnapshot tables = currentTables(root);
  std::vector<Events> lookups = walk(report, root, tables, refused);
  report.walk_mismatch = checkAgainstQuery(report, root, refused);
  describeCpus(report, root, tables, std::move(lookups), refused);
  std::vector<int32_t> cpus;
  for (const CpuFacts& c : report.cpus) cpus.push_back(c.cpu);
  report.kernel = readKernelView(root, cpus);
  report.kernel.disagreements = compareWithKernel(report.kernel, report.record, report.result);
  for (Disagreement& d : classDisagreements(report, root)) {
    report.kernel.disagreements.push_back(std::move(d));
  }
  addRankFacts(report, root);
  addOfflineCpus(report);
  return report;
}

Report explainLaterStages(const std::string& root, const Report& failed,
                          const std::set<std::string>& refused) {
  Report report = failed;
  if (!failed.failure || failed.failure->stage != Stage::kOperatingPoints) return report;
  report.failure.reset();
  VCodecCPUInfo& r = report.record;
  Trace trace(root, &r, refusedAtCapture(report, refused));
  const int32_t capacity = VCodecQueryCPUCapacity(&r);
  add(report, explainCapacity(trace.take(), capacity, r));
  report.result = capacity == 0 ? 0 : VCODEC_CPUINFO_ERR_CAPACITY;
  addRankFacts(report, root);
  addOfflineCpus(report);
  return report;
}
