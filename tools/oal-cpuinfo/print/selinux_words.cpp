// SPDX-License-Identifier: Apache-2.0
// The words of SELinux: a file's label and what a domain may do with it, the narrow fix for a
// broad rule, and what the capture's SELinux facts say.
#include <string.h>

#include <algorithm>

#include "print/words.h"
#include "selinux/domain.h"

namespace {

// A rule on a filesystem root's type, said after the rule.
std::string broadWords(const std::string& target) {
  // The text starts with a space and stands in brackets, so callers can append it straight to a
  // rule. typeOf cuts the type out of the full context that they pass in.
  return " (broad: it grants every file the genfs rules leave as " + typeOf(target) + ")";
}

}  // namespace

std::string labelWords(const FileFact& file, const std::optional<std::string>& domain) {
  // The line grows from left to right and returns as soon as the answer is complete. Label and
  // origin are said even without a domain, and everything after that needs one.
  std::string out = file.label ? " [" + *file.label + "]" : "";
  if (file.added) out += " (added by plan)";
  if (!domain) return out;
  // This tests whether there is an answer, not what it is; the answer itself is read two lines
  // further down. Merging the tests would report "cannot tell" as a refusal.
  if (!file.allowed) {
    return out + " cannot tell whether " + *domain +
           " may open and read it: " + file.allowed_reason;
  }
  if (*file.allowed) return out + " " + *domain + " may open and read it";
  out += " " + *domain + " may not open and read it";
  // A refusal with no allow rule comes from a constraint, which an added rule cannot lift, so the
  // line says so instead of ending in an empty rule.
  if (file.allow.empty()) return out + " (a constraint refuses it: no allow rule would do)";
  out += ": " + file.allow;
  // allow_broad is an optional, and comparing it with true is false when it is empty, so an
  // unknown breadth adds no warning.
  if (file.allow_broad == true) out += broadWords(file.label.value_or(""));
  return out;
}

std::vector<std::string> labelAdviceLines(const FileFact& file) {
  return labelAdviceLines(file.label_advice);
}

std::string avcNoteWords(const AvcFact& avc) {
  // Only a doubtful match between the denial and the captured files yields a note. An empty string
  // means there is nothing to add, and selinuxLines and the JSON both test for it.
  switch (avc.note) {
    case AvcNote::kNone: return "";
    case AvcNote::kNoCapturedFile:
      return "the capture holds no labelled file named " + avc.denial.name +
             ", so which file was denied cannot be told";
    case AvcNote::kLabelDiffers:
      return "the capture labels " + avc.note_path + " " + avc.note_label + ", not " +
             typeOf(avc.denial.tcontext) + ": the denial may be of another file of that name";
  }
  return "";
}

std::vector<std::string> labelAdviceLines(const std::string& advice) {
  std::vector<std::string> out;
  if (advice.empty()) return out;
  const std::string& text = advice;
  const char* lead = "narrower: ";
  // Each line of the advice becomes one output line. The first gets the lead word and the later
  // ones ten spaces, the width of "narrower: ", so the text lines up: "a\nb" gives "narrower: a"
  // and "          b". A newline at the end adds no extra line, because start then equals the
  // size.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(lead + text.substr(start, end - start));
    lead = "          ";
    start = end + 1;
  }
  return out;
}

namespace {

std::string pathList(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& p : paths) out += (out.empty() ? "" : ", ") + p;
  return out;
}

// The query as the domain runs it, beside adb's.
void domainRunLines(const Report& report, std::vector<std::string>& out) {
  if (!report.as_domain) return;
  const DomainRun& run = *report.as_domain;
  const Report& r = run.report;
  std::string line = "  as " + run.domain + " the query returns " + std::to_string(r.result) + " " +
                     resultName(r.result);
  // memcmp compares the whole record, including table entries past the shown clusters and any
  // padding. Both records must therefore be filled in the same way, or equal results would be told
  // apart by bytes that nobody prints.
  const bool same =
      r.result == report.result && memcmp(&r.record, &report.record, sizeof r.record) == 0;
  if (same) {
    line += ", as adb's run does";
  } else {
    line +=
        ", where adb's returned " + std::to_string(report.result) + " " + resultName(report.result);
    // The refused files are named only when the outcome differs, as they are then what sets the
    // two runs apart.
    if (!run.refused.empty()) {
      line += ": " +
              std::string(run.refused.size() == 1 ? "the refused file " : "the refused files ") +
              pathList(run.refused) + (run.refused.size() == 1 ? " changes it" : " change it");
    }
  }
  out.push_back(line);
  if (r.failure) {
    // The reason is worded with r, the domain's own report, because its files and failure can
    // differ from those of adb's run.
    out.push_back("    as " + run.domain + ", " + stageWords(r.failure->stage) +
                  " failed: " + reasonWords(*r.failure, r));
  }
  // Uncertain: no answer, or an answer of yes for a file adb could not copy.
  std::vector<std::string> unanswered;
  std::vector<std::string> uncopied;
  // A path counts as uncopied only if the domain's files list it with a yes. One that is missing
  // there or has no answer goes to unanswered, and the two groups get different caveats below.
  for (const std::string& path : run.uncertain) {
    const bool allowed = std::any_of(r.files.begin(), r.files.end(), [&](const FileFact& f) {
      return f.path == path && f.allowed == true;
    });
    (allowed ? uncopied : unanswered).push_back(path);
  }
  if (!unanswered.empty()) {
    out.push_back("    this holds only if " + run.domain + " may read " + pathList(unanswered) +
                  ", which the policy cannot tell");
  }
  if (!uncopied.empty()) {
    out.push_back("    this holds only if " + pathList(uncopied) + " would fail for " + run.domain +
                  " too: adb could not read them at capture, but " + run.domain + " may");
  }
}

}  // namespace

std::vector<std::string> selinuxLines(const Report& report) {
  std::vector<std::string> out;
  // Without SELinux facts nothing is printed at all, so denials in report.avc are left out too, as
  // in the JSON.
  if (!report.selinux) return out;
  const SelinuxFacts& s = *report.selinux;
  out.push_back("SELinux on the phone: " + s.mode.value_or("mode unknown") +
                "; adb read the files as " + s.adb_context.value_or("its shell domain") +
                ", not as the codec's domain");
  // A domain that was asked about takes precedence over how the policy was obtained. Only without
  // one do the branches below suggest --domain or say why the policy cannot answer.
  if (report.domain) {
    out.push_back("  the " + std::string(s.policy == "given" ? "given" : "captured") +
                  " policy, asked for " + *report.domain +
                  ", says for each file above whether it may open and read it");
    domainRunLines(report, out);
  } else if (s.policy == "given") {
    out.push_back("  the policy is given: explain --domain D asks it for the codec's domain");
  } else if (s.policy == "captured") {
    out.push_back(
        "  the policy is captured: explain --domain D (mediacodec, hal_camera_default, "
        "...) asks it for the codec's domain");
  } else {
    out.push_back("  the policy is " + s.policy +
                  (s.policy == "unreadable" ? ": adb's shell may not read /sys/fs/selinux/policy"
                                            : ": the capture holds none"));
  }
  if (s.processes) {
    for (const auto& [context, name] : *s.processes) {
      // The names are matched by substring and case matters, so "cameraserver" and "mediaserver"
      // both match. This only suggests candidates, hence "may hold the codec" in the line.
      if (name.find("camera") != std::string::npos || name.find("codec") != std::string::npos ||
          name.find("media") != std::string::npos) {
        std::string line = "  a process that may hold the codec: ";
        line += name;
        line += " as ";
        line += context;
        out.push_back(line);
      }
    }
  }
  for (const AvcFact& a : report.avc) {
    const AvcDenial& d = a.denial;
    std::string line = "  denied at capture" + std::string(d.permissive ? " (permissive)" : "") +
                       ": " + d.name + " to " + d.scontext + "; " + a.allow + " would permit it";
    // The breadth is judged on the target's context, since the rule would open every file that
    // shares its type and not just the one denied.
    if (a.allow_broad == true) line += broadWords(d.tcontext);
    out.push_back(line);
    // The advice already carries its lead or its spaces, so the same four-space indent on each
    // line keeps the columns aligned.
    for (const std::string& advice : labelAdviceLines(a.label_advice)) {
      out.push_back("    " + advice);
    }
    const std::string note = avcNoteWords(a);
    if (!note.empty()) out.push_back("    note: " + note);
  }
  return out;
}
