// SPDX-License-Identifier: Apache-2.0
#include <nlohmann/json.hpp>

#include "data/parts.h"
#include "facts/paths.h"
#include "files/printable.h"
#include "print/output.h"
#include "print/plan_words.h"
#include "print/words.h"

namespace {

// Takes the first CPU in report order that lies in the cluster's mask and has a model, and names
// that CPU, so the reader sees whose model stands for the cluster. With mask 0xf0, CPU 4 passes
// because 0xf0 >> 4 is 0xf, whose low bit is set. The range test comes before the shift because
// shifting a 32-bit value by a negative count or by 32 and more is undefined.
std::string modelWords(const Report& report, int32_t cluster) {
  const uint32_t mask = report.record.cpumask[cluster];
  for (const CpuFacts& c : report.cpus) {
    if (c.cpu >= 0 && c.cpu < 32 && ((mask >> c.cpu) & 1u) != 0 && c.model != -1) {
      // A CPU without a part number leaves core null, and the words are then the bare model
      // number. The two-argument modelWords is found through the type of core, since the function
      // here hides the outer one from plain lookup.
      const CoreFacts* core = c.part ? coreFacts(c.implementer.value_or(0), *c.part) : nullptr;
      return modelWords(c.model, core) + " (CPU " + std::to_string(c.cpu) + ")";
    }
  }
  return "unknown";
}

// Shared by printText and printPlanText. The counts are printed as the record holds them, while
// the loops are bounded by shownClusters and shownOpps: a failed topology stage can leave an
// nr_clusters outside 1 to 4, and that number must still be seen without being used as an index
// bound.
void printRecord(FILE* out, const Report& report) {
  const VCodecCPUInfo& info = report.record;
  fprintf(out, "clusters: %d\nbig.LITTLE flag: %d\n", info.nr_clusters, info.is_big_little);
  for (int32_t i = 0; i < shownClusters(info); ++i) {
    fprintf(out, "cluster %d:\n", i);
    fprintf(out, "  CPUs:      %s (mask 0x%08x, %d %s)\n", cpuList(info.cpumask[i]).c_str(),
            info.cpumask[i], info.nr_cpus[i], info.nr_cpus[i] == 1 ? "CPU" : "CPUs");
    fprintf(out, "  model:     %s\n", modelWords(report, i).c_str());
    fprintf(out, "  capacity:  %d\n", info.capacity[i]);
    fprintf(out, "  operating points (%d):", info.nr_opps[i]);
    for (int32_t j = 0; j < shownOpps(info, i); ++j) fprintf(out, " %d", info.opp_table[i][j]);
    fprintf(out, "\n");
  }
}

// One line for each CPU with its part and model; explain adds a second line in which cpuWhy tells
// how the lookup got there.
void printCpus(FILE* out, const Report& report, bool explain) {
  fprintf(out, "CPUs:\n");
  for (const CpuFacts& c : report.cpus) {
    std::string part = "no CPU part";
    if (c.part)
      part = "part " + hex(*c.part, 3) + " " + (c.part_name.empty() ? "(not listed)" : c.part_name);
    std::string model = c.model == -1 ? "no model" : "model " + std::to_string(c.model);
    // The source is joined on before printable runs, so that the filter covers it as well as the
    // model.
    if (c.model_from) model += " from " + *c.model_from;
    fprintf(out, "  CPU %d: %s; %s\n", c.cpu, part.c_str(), printable(model).c_str());
    if (explain) fprintf(out, "         %s\n", printable(cpuWhy(c)).c_str());
  }
}

void printKernel(FILE* out, const KernelView& k) {
  fprintf(out, "the kernel's own view:\n");
  // A value that was not there reads "(missing)", which keeps it apart from a file that was there
  // but blank.
  auto orNone = [](const std::optional<std::string>& v) {
    return v ? printable(*v) : std::string("(missing)");
  };
  fprintf(out, "  possible %s, present %s, online %s\n", orNone(k.possible).c_str(),
          orNone(k.present).c_str(), orNone(k.online).c_str());
  for (const KernelCpu& c : k.cpus) {
    // A CPU for which the kernel gave none of the three values is left out; with at least one of
    // them the line is printed and the others read "(missing)".
    if (!c.related_cpus && !c.cpu_capacity && !c.cpuinfo_max_freq) continue;
    auto num = [](const std::optional<int64_t>& v) {
      return v ? std::to_string(*v) : std::string("(missing)");
    };
    fprintf(out, "  CPU %d: related_cpus %s, cpu_capacity %s, cpuinfo_max_freq %s\n", c.cpu,
            orNone(c.related_cpus).c_str(), num(c.cpu_capacity).c_str(),
            num(c.cpuinfo_max_freq).c_str());
  }
  for (const std::string& line : rankNoteLines(k)) {
    fprintf(out, "  %s\n", printable(line).c_str());
  }
  if (k.disagreements.empty()) {
    fprintf(out, "  it does not disagree with the library\n");
  }
  for (const Disagreement& d : k.disagreements) {
    fprintf(out, "  disagrees: %s\n", printable(disagreementWords(d)).c_str());
  }
}

// Every open, stage by stage, and what decided a failure.
void printFiles(FILE* out, const Report& report) {
  // Starts without a stage, so the first file already prints a heading. A heading comes at each
  // change of stage, so the files must be listed in stage order or headings would repeat.
  std::optional<Stage> stage;
  for (const FileFact& f : report.files) {
    if (f.stage != stage) {
      stage = f.stage;
      fprintf(out, "%s opened:\n", stageWords(f.stage).c_str());
    }
    fprintf(out, "  %-8s %s%s: %s\n", statusWord(f), printable(f.path).c_str(),
            printable(labelWords(f, report.domain)).c_str(),
            printable(tookWords(f, report.capture)).c_str());
    for (const std::string& line : labelAdviceLines(f))
      fprintf(out, "           %s\n", printable(line).c_str());
  }
  if (!report.failure) return;
  const Failure& failure = *report.failure;
  const std::string cluster =
      failure.cluster ? ", cluster " + std::to_string(*failure.cluster) : "";
  // A failure without a path was decided by a value and not by an open, such as too many clusters
  // for big.LITTLE.
  fprintf(out, "decided by: %s%s\n",
          failure.path ? printable(shortPath(*failure.path)).c_str() : "a check", cluster.c_str());
  // This line introduces the record, so the caller has to print the record straight after;
  // printText does.
  fprintf(out, "the record at that point:\n");
}

// A step's files and their content; files that come from the same place say it once, after
// the last of them.
void printAdded(FILE* out, const std::vector<AddedFile>& add) {
  // Counts the files printed since the last origin line. With three files from one place and a
  // fourth from another, the first two skip the origin line, the third prints "all 3 from", the
  // count goes back to 0, and the fourth prints "from".
  size_t sharing = 0;
  for (size_t i = 0; i < add.size(); ++i) {
    std::string shown;
    // A NUL byte is spelled out as backslash and 0, because a raw one would end the C string given
    // to fprintf and hide the rest of the content.
    for (char c : add[i].content) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    fprintf(out, "  add %s: \"%s\"\n", add[i].path.c_str(), printable(shown).c_str());
    ++sharing;
    // Only neighbours are joined, and both the origin and the replaces flag must match, since the
    // one line printed for the group states both.
    if (i + 1 < add.size() && add[i + 1].from == add[i].from &&
        add[i + 1].replaces == add[i].replaces) {
      continue;
    }
    const std::string who = sharing == 1 ? "from " : "all " + std::to_string(sharing) + " from ";
    fprintf(out, "      %s%s%s\n", who.c_str(), printable(add[i].from).c_str(),
            add[i].replaces ? ", in place of the device's file" : "");
    sharing = 0;
  }
}

// What the phone says it is, the values it gave; one line when it gave none.
void printDevice(FILE* out, const DeviceIdentity& device) {
  bool any = false;
  for (const IdentityField& field : kIdentityFields) {
    // field.value is a pointer to a member of DeviceIdentity, so a field added to kIdentityFields
    // is printed with no change here.
    if (!(device.*field.value)) continue;
    if (!any) fprintf(out, "device:\n");
    any = true;
    fprintf(out, "  %s: %s\n", field.key, printable(*(device.*field.value)).c_str());
  }
  if (!any) fprintf(out, "device: not said (no capture of a phone's identity)\n");
}

// A phone that cannot load the library is told before anything else.
void printNotArm64(FILE* out, const Arm64Fact& fact) {
  // ok has three states. Comparing with false holds only for a known "no"; testing !fact.ok
  // instead would also catch a phone whose ABI is unknown.
  if (fact.ok == false) fprintf(out, "%s\n", printable(arm64Words(fact)).c_str());
}

}  // namespace

// Goes from the outcome to the detail: result, failure, record, CPUs, then what to do next. The
// explain flag adds the device's identity, the opens, the kernel's view, the SELinux lines and the
// note that the walk was checked.
void printText(FILE* out, const Report& report, const std::string& root, bool explain) {
  printNotArm64(out, report.arm64);
  fprintf(out, "root: %s\n", root.empty() ? "/" : printable(root).c_str());
  if (explain) printDevice(out, report.device);
  if (report.overlay) fprintf(out, "a plan's overlay, not a phone: it holds files plan added\n");
  if (report.capture && !report.capture->hotplug.empty()) {
    fprintf(out, "captured during a hotplug: %s\n", printable(report.capture->hotplug).c_str());
  }
  fprintf(out, "result: %d %s\n", report.result, resultName(report.result));
  if (report.failure) {
    fprintf(out, "%s failed: %s\n", stageWords(report.failure->stage).c_str(),
            printable(reasonWords(*report.failure, report)).c_str());
  }
  if (explain) printFiles(out, report);
  printRecord(out, report);
  if (report.result != 0) fprintf(out, "(the record is only as far as the stages got)\n");
  printCpus(out, report, explain);
  if (explain) printKernel(out, report.kernel);
  if (explain) {
    for (const std::string& line : selinuxLines(report)) {
      fprintf(out, "%s\n", printable(line).c_str());
    }
  }
  // A mismatch is printed with or without explain, because it means the stage-by-stage account
  // above may not describe what the query did. The confirmation is printed under explain alone.
  if (report.walk_mismatch) {
    fprintf(out, "WARNING: the stages one by one do not end as the query does: %s\n",
            printable(*report.walk_mismatch).c_str());
  } else if (explain) {
    fprintf(out,
            "checked: the stages one by one end as the query itself does (result, record "
            "and files)\n");
  }
  if (report.next) fprintf(out, "next: %s\n", report.next->c_str());
}

// Tells the plan in the order it would be carried out: the device's own result, each step with its
// files, the result after them, then what no step could solve.
void printPlanText(FILE* out, const Plan& plan, const std::string& root) {
  printNotArm64(out, plan.device.arm64);
  fprintf(out, "root: %s\n", root.empty() ? "/" : printable(root).c_str());
  if (plan.device.domain) {
    fprintf(out, "as %s runs the query: every file its policy refuses fails to open\n",
            printable(*plan.device.domain).c_str());
  }
  fprintf(out, "the device as it is: result %d %s\n", plan.device.result,
          resultName(plan.device.result));
  int n = 0;
  for (const PlanStep& step : plan.steps) {
    // The reason is worded against the report from before this step's fix, since the capacity
    // words look up the CPUs in the report they are given.
    fprintf(out, "step %d, %s: %s\n", ++n, stageWords(step.failure.stage).c_str(),
            printable(reasonWords(step.failure, step.before)).c_str());
    printAdded(out, step.fix.add);
    fprintf(out, "  why: %s\n", stepAdvice(step).c_str());
  }
  fprintf(out, "then the query returns: %d %s\n", plan.final.result, resultName(plan.final.result));
  printRecord(out, plan.final);
  for (const Disagreement& d : plan.final.kernel.disagreements) {
    fprintf(out, "disagrees: %s\n", printable(disagreementWords(d)).c_str());
  }
  for (const std::string& line : rankNoteLines(plan.final.kernel)) {
    fprintf(out, "note: %s\n", printable(line).c_str());
  }
  for (const Blocker& b : plan.blockers) {
    // A kNotArm64 blocker belongs to no stage, so its place is worded here and failure.stage is
    // not consulted. The c_str() pointers of the temporaries stay valid until the end of the whole
    // fprintf statement.
    fprintf(out, "blocked at %s (%s)%s: %s\n",
            b.kind == Blocker::Kind::kNotArm64 ? "loading the library"
                                               : stageWords(b.failure.stage).c_str(),
            blockerCode(b).c_str(),
            b.cluster ? (", cluster " + std::to_string(*b.cluster)).c_str() : "",
            printable(blockerReason(b, b.at)).c_str());
    fprintf(out, "  advice: %s\n", printable(blockerAdvice(b)).c_str());
  }
  if (plan.blockers.empty()) {
    fprintf(out, "nothing remains blocked\n");
  }
}

// Prints the record in the layout of printRecord, without the model line, so the two outputs can
// be laid side by side.
void printVerifyText(FILE* out, const VerifyReport& report) {
  fprintf(out, "on the phone (ABI %s): result %d %s\n",
          report.abi.empty() ? "not said" : printable(report.abi).c_str(), report.result,
          resultName(report.result));
  fprintf(out, "%s\n", printable(verifyRanWords(report)).c_str());
  fprintf(out, "%s\n", verifyCodecDomainWords().c_str());
  // The record arrives as JSON text and parse throws if it is malformed. Further down, value()
  // gives its default for a missing key but throws when the key holds another type.
  const nlohmann::ordered_json r = nlohmann::ordered_json::parse(report.record);
  fprintf(out, "clusters: %d\nbig.LITTLE flag: %d\n", r.value("nr_clusters", 0),
          r.value("is_big_little", 0));
  int i = 0;
  // Clusters are numbered by their position in the array. value() returns a copy, which the
  // range-for keeps alive for the whole loop.
  for (const auto& c : r.value("clusters", nlohmann::ordered_json::array())) {
    const uint32_t mask = c.value("cpumask", 0u);
    fprintf(out, "cluster %d:\n", i++);
    const int cpus = c.value("nr_cpus", 0);
    fprintf(out, "  CPUs:      %s (mask 0x%08x, %d %s)\n", cpuList(mask).c_str(), mask, cpus,
            cpus == 1 ? "CPU" : "CPUs");
    fprintf(out, "  capacity:  %d\n", c.value("capacity", 0));
    fprintf(out, "  operating points (%d):", c.value("nr_opps", 0));
    for (const auto& f : c.value("opp_table", nlohmann::ordered_json::array())) {
      fprintf(out, " %d", f.get<int>());
    }
    fprintf(out, "\n");
  }
  // Without a kit there is nothing to compare with, so the output ends at the record.
  if (report.kit.empty()) return;
  if (report.difference.empty()) {
    fprintf(out, "the kit %s: the phone's result and record equal kit.json's expected ones\n",
            report.kit.c_str());
  } else {
    fprintf(out, "the kit %s: the phone differs from kit.json's expected result and record: %s\n",
            report.kit.c_str(), report.difference.c_str());
  }
}
