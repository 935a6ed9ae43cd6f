// SPDX-License-Identifier: Apache-2.0
#include <string.h>

#include <nlohmann/json.hpp>

#include "output.h"

namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json orNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// "ENOENT" for ENOENT, null for no error.
Json errnoName(int error) {
  if (error == 0) return nullptr;
  const char* name = strerrorname_np(error);
  return name != nullptr ? Json(name) : Json("E" + std::to_string(error));
}

Json record(const VCodecCPUInfo& info) {
  Json clusters = Json::array();
  for (int32_t i = 0; i < shownClusters(info); ++i) {
    Json opps = Json::array();
    for (int32_t j = 0; j < shownOpps(info, i); ++j) opps.push_back(info.opp_table[i][j]);
    clusters.push_back({{"cpumask", info.cpumask[i]},
                        {"nr_cpus", info.nr_cpus[i]},
                        {"nr_opps", info.nr_opps[i]},
                        {"opp_table", opps},
                        {"capacity", info.capacity[i]}});
  }
  return {{"nr_clusters", info.nr_clusters},
          {"is_big_little", info.is_big_little},
          {"clusters", clusters}};
}

Json kernel(const KernelView& k) {
  Json cpus = Json::array();
  for (const KernelCpu& c : k.cpus) {
    cpus.push_back({{"cpu", c.cpu},
                    {"related_cpus", orNull(c.related_cpus)},
                    {"cpu_capacity", orNull(c.cpu_capacity)},
                    {"cpuinfo_max_freq", orNull(c.cpuinfo_max_freq)}});
  }
  return {{"possible", orNull(k.possible)},
          {"present", orNull(k.present)},
          {"online", orNull(k.online)},
          {"cpus", cpus},
          {"disagreements", k.disagreements}};
}

}  // namespace

void printJson(FILE* out, const Report& report, bool explain) {
  Json j;
  j["result"] = report.result;
  j["result_name"] = resultName(report.result);
  j["record"] = record(report.record);
  if (report.failure) {
    const Failure& f = *report.failure;
    j["failure"] = {{"stage", f.stage},
                    {"path", orNull(f.path)},
                    {"cluster", orNull(f.cluster)},
                    {"reason", f.reason}};
  } else {
    j["failure"] = nullptr;
  }
  Json cpus = Json::array();
  for (const CpuFacts& c : report.cpus) {
    char part[16] = "";
    if (c.part) snprintf(part, sizeof part, "0x%03x", *c.part);
    cpus.push_back({{"cpu", c.cpu},
                    {"part", c.part ? Json(part) : Json(nullptr)},
                    {"part_name", c.part_name.empty() ? Json(nullptr) : Json(c.part_name)},
                    {"model", c.model},
                    {"model_from", orNull(c.model_from)},
                    {"why", c.why}});
  }
  j["cpus"] = cpus;
  j["kernel"] = kernel(report.kernel);
  if (explain) {
    Json files = Json::array();
    for (const FileOpen& f : report.files) {
      files.push_back({{"stage", f.stage},
                       {"path", f.path},
                       {"opened", f.opened},
                       {"error", errnoName(f.error)},
                       {"directory", f.directory},
                       {"took", f.took}});
    }
    j["files"] = files;
  }
  j["walk_matches_query"] = !report.walk_mismatch.has_value();
  fprintf(out, "%s\n", j.dump(2).c_str());
}
