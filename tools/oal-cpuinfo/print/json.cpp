// SPDX-License-Identifier: Apache-2.0
#include <nlohmann/json.hpp>

#include "data/parts.h"
#include "facts/paths.h"
#include "print/cpu_rows.h"
#include "print/json_record.h"
#include "print/output.h"
#include "print/plan_words.h"
#include "print/words.h"
#include "selinux/domain.h"

namespace {

using Json = nlohmann::ordered_json;

// An optional that holds an empty string still prints as "", because only the absence of a value
// gives null here. The overload below treats plain strings differently.
template <typename T>
Json orNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// A plain string has no separate state for "not known", so emptiness stands for it and prints as
// null.
Json orNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

Json entryJson(Entry entry) { return orNull(entryName(entry)); }

// The lengths of the arrays come from shownClusters and shownOpps, while nr_clusters and nr_opps
// are printed as the record stores them. Keep the loops on the helpers: they bound what is read
// from the record's tables.
Json record(const VCodecCPUInfo& info) {
  Json clusters = Json::array();
  for (int32_t i = 0; i < shownClusters(info); ++i) {
    // Starting from Json::array() matters when nothing is pushed: a default Json would print as
    // null, where a cluster without operating points must print as [].
    Json opps = Json::array();
    for (int32_t j = 0; j < shownOpps(info, i); ++j) opps.push_back(info.opp_table[i][j]);
    // A braced list whose elements are all pairs led by a string becomes a JSON object, and
    // ordered_json keeps the keys in the order written here. Reordering these lines therefore
    // reorders the output.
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

// The lists and frequencies that the kernel did not give print as null, so the keys stay the same
// for each CPU. related_cpus stays the kernel's own text here, whereas cpuRows parses it to find
// the policy.
Json kernel(const KernelView& k) {
  Json cpus = Json::array();
  for (const KernelCpu& c : k.cpus) {
    cpus.push_back({{"cpu", c.cpu},
                    {"related_cpus", orNull(c.related_cpus)},
                    {"cpu_capacity", orNull(c.cpu_capacity)},
                    {"cpuinfo_max_freq", orNull(c.cpuinfo_max_freq)}});
  }
  Json disagreements = Json::array();
  for (const Disagreement& d : k.disagreements) disagreements.push_back(disagreementWords(d));
  return {{"possible", orNull(k.possible)},
          {"present", orNull(k.present)},
          {"online", orNull(k.online)},
          {"cpus", cpus},
          {"disagreements", disagreements},
          {"capacity_flat", k.capacity_flat},
          {"one_topology_cluster", k.one_topology_cluster},
          {"rank_notes", rankNoteLines(k)}};
}

Json failure(const Report& report) {
  // The key is still printed by the callers, with null for a run that did not fail.
  if (!report.failure) return nullptr;
  const Failure& f = *report.failure;
  // The errno is printed by its name, not its number. reasonWords takes the whole report beside
  // the failure, so the failure must be passed with the report it came from.
  return {{"stage", stageCode(f.stage)},         {"cause", causeCode(f.cause)},
          {"errno", orNull(errnoName(f.error))}, {"path", orNull(f.path)},
          {"entry", entryJson(f.entry)},         {"cluster", orNull(f.cluster)},
          {"offline_cpus", f.offline_cpus},      {"reason", reasonWords(f, report)}};
}

Json cpus(const Report& report) {
  Json out = Json::array();
  // cpuRows pushes exactly one row for each element of report.cpus, in the same order, so one
  // index serves both lists below. If it ever skipped or sorted CPUs, facts of one CPU would be
  // printed beside the row of another.
  const std::vector<CpuRow> rows = cpuRows(report);
  for (size_t i = 0; i < report.cpus.size(); ++i) {
    const CpuFacts& c = report.cpus[i];
    const CpuRow& row = rows[i];
    // The part is a string of at least three hexadecimal digits, so 0x41 prints as "0x041". An
    // unknown implementer is looked up as 0, and without a part modelWords gets a null pointer in
    // place of the core's facts.
    out.push_back(
        {{"cpu", c.cpu},
         {"online", orNull(row.online)},
         {"cluster", orNull(row.cluster)},
         {"policy", orNull(row.policy)},
         {"max_freq", orNull(row.max_freq)},
         {"capacity", orNull(row.capacity)},
         {"rank", orNull(row.rank)},
         {"cpuinfo", cpuinfoCode(c.cpuinfo)},
         {"part", c.part ? Json(hex(*c.part, 3)) : Json(nullptr)},
         {"part_name", orNull(c.part_name)},
         {"device_tree", orNull(treeCode(c))},
         {"model", c.model},
         {"model_words",
          modelWords(c.model, c.part ? coreFacts(c.implementer.value_or(0), *c.part) : nullptr)},
         {"model_from", orNull(c.model_from)},
         {"why", cpuWhy(c)}});
  }
  return out;
}

Json files(const Report& report) {
  Json out = Json::array();
  // An empty allowed prints as null whether or not a domain was asked about. The reason is added
  // only when one was asked and gave no answer, so a reader can tell "not asked" from "cannot
  // tell".
  const bool asked = report.domain.has_value();
  for (const FileFact& f : report.files) {
    out.push_back({{"stage", stageCode(f.stage)},
                   {"entry", entryJson(f.entry)},
                   {"path", f.path},
                   {"opened", f.opened},
                   {"status", statusWord(f)},
                   {"error", orNull(errnoName(f.error))},
                   {"directory", f.directory},
                   {"took", tookWords(f, report.capture)},
                   {"label", orNull(f.label)},
                   {"allowed", orNull(f.allowed)},
                   {"allowed_reason", asked && !f.allowed ? orNull(f.allowed_reason) : nullptr},
                   {"allow", orNull(f.allow)},
                   {"allow_broad", orNull(f.allow_broad)},
                   {"label_advice", orNull(f.label_advice)},
                   {"added", f.added}});
  }
  return out;
}

Json arm64(const Arm64Fact& fact) {
  // arm64From can return a null pointer, which must be tested before a Json string is built from
  // it, because a string cannot be made from a null char pointer.
  const char* from = arm64From(fact);
  return {{"ok", orNull(fact.ok)},
          {"from", from != nullptr ? Json(from) : Json(nullptr)},
          {"words", orNull(arm64Words(fact))}};
}

// An overlay of a tree that held no CAPTURE is still no phone: it says so without a source.
Json capture(const Report& report) {
  // With neither a capture nor an overlay there is nothing to describe, and the whole value is
  // null.
  if (!report.capture && !report.overlay) return nullptr;
  if (!report.capture) {
    // These are the same keys as in the full object below, so a reader meets one shape. overlay
    // can be written as true because the test above let nothing else through.
    return {{"source", nullptr},
            {"time", nullptr},
            {"encoding", nullptr},
            {"hotplug", nullptr},
            {"overlay", true}};
  }
  return {{"source", report.capture->source},
          {"time", report.capture->time},
          {"encoding", orNull(report.capture->encoding)},
          {"hotplug", orNull(report.capture->hotplug)},
          {"overlay", report.overlay}};
}

Json asDomain(const Report& report) {
  // A DomainRun carries a complete Report of its own, so the same helpers print it. Each must be
  // given run.report: passing the outer report would show adb's files and failure under the
  // domain's name. selinux() is not called on the inner report, so the nesting ends here.
  if (!report.as_domain) return nullptr;
  const DomainRun& run = *report.as_domain;
  return {{"domain", run.domain},
          {"result", run.report.result},
          {"record", record(run.report.record)},
          {"failure", failure(run.report)},
          {"files", files(run.report)},
          {"uncertain", run.uncertain}};
}

Json selinux(const Report& report) {
  // report.avc is printed only inside this object, so without SELinux facts the denials are left
  // out of the JSON too.
  if (!report.selinux) return nullptr;
  const SelinuxFacts& s = *report.selinux;
  Json avc = Json::array();
  for (const AvcFact& a : report.avc) {
    const AvcDenial& d = a.denial;
    avc.push_back({{"scontext", d.scontext},
                   {"tcontext", d.tcontext},
                   {"tclass", d.tclass},
                   {"perms", d.perms},
                   {"permissive", d.permissive},
                   {"allow", a.allow},
                   {"allow_broad", orNull(a.allow_broad)},
                   {"label_advice", orNull(a.label_advice)},
                   {"note", orNull(avcNoteWords(a))}});
  }
  // null says that no process list was taken, and [] that one was taken and is empty. The array is
  // therefore made only inside the test.
  Json processes = nullptr;
  if (s.processes) {
    processes = Json::array();
    for (const auto& [context, name] : *s.processes) {
      processes.push_back({{"context", context}, {"name", name}});
    }
  }
  return {{"mode", orNull(s.mode)},
          {"adb_context", orNull(s.adb_context)},
          {"policy", s.policy},
          {"domain", orNull(report.domain)},
          {"avc", avc},
          {"processes", processes},
          {"as_domain", asDomain(report)}};
}

// Bytes that are not UTF-8 (a folder's name, a file from the device) become U+FFFD, so the
// output stays valid JSON whatever the input.
std::string dumped(const Json& j) { return j.dump(2, ' ', false, Json::error_handler_t::replace); }

}  // namespace

// The helper above stays private to this file, and this wrapper lets other printers give the
// record the same shape.
Json recordJson(const VCodecCPUInfo& info) { return record(info); }

Json deviceJson(const DeviceIdentity& device) {
  Json out = Json::object();
  // field.value is a pointer to a member of DeviceIdentity, so the table drives both the keys and
  // the values. A field added to kIdentityFields appears in the output without a change here.
  for (const IdentityField& field : kIdentityFields) out[field.key] = orNull(device.*field.value);
  return out;
}

void printPlanJson(FILE* out, const Plan& plan) {
  Json steps = Json::array();
  for (const PlanStep& step : plan.steps) {
    Json add = Json::array();
    // The content is printed whole, so a NUL inside a device-tree string comes out as a JSON
    // escape. An assumption is a plain string here, with empty meaning none, whereas a blocker
    // holds it as an optional.
    for (const AddedFile& f : step.fix.add) {
      add.push_back({{"path", f.path},
                     {"content", f.content},
                     {"from", f.from},
                     {"basis", f.basis},
                     {"assumption", f.assumption.empty() ? Json(nullptr) : Json(f.assumption)},
                     {"replaces", f.replaces},
                     {"rank_from", orNull(f.rank_from)}});
    }
    // The reason is worded with step.before, the report that belongs to this step's failure, and
    // not with plan.final, where that failure need not be present.
    steps.push_back({{"stage", stageCode(step.failure.stage)},
                     {"cause", causeCode(step.failure.cause)},
                     {"reason", reasonWords(step.failure, step.before)},
                     {"add", add},
                     {"advice", stepAdvice(step)}});
  }
  Json j;
  j["schema"] = kSchema;
  j["arm64"] = arm64(plan.device.arm64);
  j["result"] = plan.device.result;
  j["steps"] = steps;
  Json blockers = Json::array();
  for (const Blocker& b : plan.blockers) {
    // An ABI mismatch belongs to no stage of the library's walk, so its stage prints as null and
    // the one in b.failure is not shown.
    const bool anyStage = b.kind == Blocker::Kind::kNotArm64;
    // Each blocker is explained against b.at, its own report, since blockers of one plan can come
    // from different reports.
    blockers.push_back({{"stage", anyStage ? Json(nullptr) : Json(stageCode(b.failure.stage))},
                        {"cause", blockerCode(b)},
                        {"reason", blockerReason(b, b.at)},
                        {"advice", blockerAdvice(b)},
                        {"cluster", b.cluster ? Json(*b.cluster) : Json(nullptr)},
                        {"assumption", b.assumption ? Json(*b.assumption) : Json(nullptr)}});
  }
  j["blockers"] = blockers;
  // blocked repeats the first blocker for readers that want just one, and is null when the list is
  // empty. The order of plan.blockers therefore decides which one they see.
  j["blocked"] = blockers.empty() ? Json(nullptr) : blockers[0];
  Json disagreements = Json::array();
  for (const Disagreement& d : plan.final.kernel.disagreements) {
    disagreements.push_back(disagreementWords(d));
  }
  j["final"] = {{"result", plan.final.result},
                {"record", record(plan.final.record)},
                {"disagreements", disagreements},
                {"rank_notes", rankNoteLines(plan.final.kernel)}};
  // The temporary string lives until fprintf returns, so its c_str() is valid for the call.
  fprintf(out, "%s\n", dumped(j).c_str());
}

void printJson(FILE* out, const Report& report, bool explain) {
  Json j;
  j["schema"] = kSchema;
  // The explain-only keys are added in three places because ordered_json prints keys in the order
  // of insertion. Gathering them in one block would move them in the output.
  if (explain) {
    j["arm64"] = arm64(report.arm64);
    j["device"] = deviceJson(report.device);
  }
  j["result"] = report.result;
  j["result_name"] = resultName(report.result);
  j["record"] = record(report.record);
  j["failure"] = failure(report);
  j["cpus"] = cpus(report);
  j["kernel"] = kernel(report.kernel);
  if (explain) {
    j["files"] = files(report);
    j["capture"] = capture(report);
    j["selinux"] = selinux(report);
  }
  // The absence of a recorded mismatch is what counts as a match, so the key is printed with and
  // without explain.
  j["walk_matches_query"] = !report.walk_mismatch.has_value();
  if (explain) j["next"] = orNull(report.next);
  fprintf(out, "%s\n", dumped(j).c_str());
}

void printVerifyJson(FILE* out, const VerifyReport& report) {
  // Without a kit there is nothing to compare with, so kit and matches are both null. A false in
  // matches therefore always means that a comparison was made and found a difference.
  const bool kit = !report.kit.empty();
  // record and expected arrive as JSON text and are parsed so that they nest as values instead of
  // quoted strings. Both must hold valid JSON: by default parse throws on malformed text, and that
  // happens before anything is written to out.
  Json v = {{"abi", orNull(report.abi)},
            {"ran_as", orNull(report.ran_as)},
            {"from", orNull(report.from)},
            {"codec_domain", verifyCodecDomainCode()},
            {"kit", kit ? Json(report.kit) : Json(nullptr)},
            {"result", report.result},
            {"record", Json::parse(report.record)},
            {"expected", Json::parse(report.expected)},
            {"matches", kit ? Json(report.difference.empty()) : Json(nullptr)}};
  Json j;
  j["schema"] = kSchema;
  j["verify"] = v;
  fprintf(out, "%s\n", dumped(j).c_str());
}
