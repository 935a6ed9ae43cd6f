// SPDX-License-Identifier: Apache-2.0
// The denials in a log, the rule that would permit one, and the facts a capture holds.
#include "selinux/selinux.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include "capture/capture_archive.h"
#include "capture/capture_list.h"
#include "files/tree.h"
#include "selinux/labels.h"

namespace {

// The files below /SELINUX that selinuxFactPaths lists. readSelinuxFacts reads them by paths of
// its own, so a new fact needs adding in both places.
const char* const kFactNames[] = {"enforce", "context", "processes", "avc", "labels"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isBlank(text[at])) ++at;
    const size_t start = at;
    while (at < text.size() && !isBlank(text[at])) ++at;
    // Blanks at the end of the text leave start at the end, and without this test they would add
    // an empty word.
    if (at > start) out.push_back(text.substr(start, at - start));
  }
  return out;
}

// Lines without their ends; a capture through adb may end them with \r\n.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // Blank lines stay in as empty strings, and a last line without a newline still counts.
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
  }
  return out;
}

std::string unquoted(const std::string& value) {
  // Two characters at least, or a lone quote would count as both the opening and the closing one.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// A log line's words, with every "avc:" split off as a marker of its own, even inside a word.
struct AvcToken {
  // A view into the line given to avcTokens, so the line must outlive the tokens; parseDenial
  // copies what it keeps.
  std::string_view text;
  bool marker = false;
};

std::vector<AvcToken> avcTokens(std::string_view line) {
  std::vector<AvcToken> out;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isBlank(line[at])) ++at;
    const size_t start = at;
    while (at < line.size() && !isBlank(line[at])) ++at;
    std::string_view word = line.substr(start, at - start);
    // Peels the word from the left: "x:avc:y" gives "x:", the marker "avc:" and "y". What follows
    // a marker is searched again, so one word may hold several.
    for (size_t m = word.find("avc:"); !word.empty(); m = word.find("avc:")) {
      if (m == std::string_view::npos) {
        out.push_back({word, false});
        break;
      }
      if (m > 0) out.push_back({word.substr(0, m), false});
      out.push_back({word.substr(m, 4), true});
      word.remove_prefix(m + 4);
    }
  }
  return out;
}

// The tokens of one record, after its "avc:" and before the next: "denied", the permissions in
// braces, then key=value fields.
std::optional<AvcDenial> parseDenial(const AvcToken* begin, const AvcToken* end) {
  // The length is tested first because two tokens are read next. A record of another kind, such as
  // "granted", is no denial and gives nothing.
  if (end - begin < 2 || begin[0].text != "denied" || begin[1].text != "{") return std::nullopt;
  AvcDenial d;
  const AvcToken* k = begin + 2;
  for (; k != end && k->text != "}"; ++k) d.perms.emplace_back(k->text);
  // Braces that never close or hold nothing give no denial.
  if (k == end || d.perms.empty()) return std::nullopt;
  for (++k; k != end; ++k) {
    // Split at the first equals sign, so a value may contain more of them; when a key comes twice,
    // the later value holds.
    const size_t eq = k->text.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = k->text.substr(0, eq);
    const std::string value(k->text.substr(eq + 1));
    if (key == "scontext") d.scontext = value;
    if (key == "tcontext") d.tcontext = value;
    if (key == "tclass") d.tclass = value;
    if (key == "permissive") d.permissive = value == "1";
    if (key == "name") d.name = unquoted(value);
  }
  // Without both contexts and the class no rule could be written; name and permissive may be
  // missing.
  if (d.scontext.empty() || d.tcontext.empty() || d.tclass.empty()) return std::nullopt;
  return d;
}

std::optional<std::string> firstWord(const TreeRead& read) {
  if (!read.ok) return std::nullopt;
  std::vector<std::string> all = words(read.bytes);
  if (all.empty()) return std::nullopt;
  return all.front();
}

// id -Z prints the context alone; an id that prints everything gives it as context=.
std::optional<std::string> contextOf(const TreeRead& read) {
  if (!read.ok) return std::nullopt;
  for (const std::string& w : words(read.bytes)) {
    // Eight is the length of "context=": from "uid=2000 context=u:r:shell:s0" this returns
    // u:r:shell:s0.
    if (w.rfind("context=", 0) == 0) return w.substr(8);
  }
  return firstWord(read);
}

// ps -AZ: LABEL first and NAME last; a name with blanks keeps them.
std::vector<std::pair<std::string, std::string>> parseProcesses(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t columns = 0;
  for (const std::string& line : lines(text)) {
    const std::vector<std::string> fields = words(line);
    if (fields.empty()) continue;
    if (fields.front() == "LABEL") {
      // The header's word count tells where NAME starts in the rows after it; the header itself is
      // not a process.
      columns = fields.size();
      continue;
    }
    if (fields.size() < 2) continue;
    // With a header of 10 columns, a row of 12 words takes words 9 to 11, counted from 0, as its
    // name. With no header, or in a shorter row, the last word is the name.
    const size_t first = columns >= 2 && fields.size() >= columns ? columns - 1 : fields.size() - 1;
    std::string name = fields[first];
    for (size_t k = first + 1; k < fields.size(); ++k) name += " " + fields[k];
    out.emplace_back(fields.front(), std::move(name));
  }
  return out;
}

// A policy in the tree is used whatever CAPTURE says: the line tells how it came, and someone
// may have copied the build's policy in by hand.
std::string policyStatus(const std::string& root) {
  if (inspectPath(root, kPolicyPath).kind == TreeKind::kRegular) return "captured";
  const std::optional<CaptureList> list = readCaptureList(root);
  const std::string* status = list ? list->statusOf(kPolicyPath) : nullptr;
  // Just this one recorded status means the policy was there but closed to the capture; any other,
  // or no list at all, counts as absent.
  return status != nullptr && *status == "permission denied" ? "unreadable" : "absent";
}

}  // namespace

std::optional<AvcDenial> parseAvc(const std::string& line) {
  // One pass: each token is read once to split and once for the record it belongs to.
  const std::vector<AvcToken> tokens = avcTokens(line);
  const AvcToken* const end = tokens.data() + tokens.size();
  for (const AvcToken* t = tokens.data(); t != end; ++t) {
    if (!t->marker) continue;
    const AvcToken* next = t + 1;
    while (next != end && !next->marker) ++next;
    // The first record that parses wins, so a line whose first record is cut short can still yield
    // the denial after it.
    if (std::optional<AvcDenial> d = parseDenial(t + 1, next)) return d;
    // The loop's own increment then lands on the next marker, or on the end, and no token is
    // scanned as a start twice.
    t = next - 1;
  }
  return std::nullopt;
}

// Takes the text between the second and third colons: u:r:shell:s0 gives shell. With fewer than
// two colons the text is returned whole, so callers may pass a bare type.
std::string typeOf(const std::string& context) {
  const size_t first = context.find(':');
  if (first == std::string::npos) return context;
  const size_t second = context.find(':', first + 1);
  if (second == std::string::npos) return context;
  const size_t third = context.find(':', second + 1);
  return context.substr(second + 1, third == std::string::npos ? third : third - second - 1);
}

std::string allowRule(const std::string& source, const std::string& target,
                      const std::string& tclass, const std::vector<std::string>& perms) {
  std::vector<std::string> sorted = perms;
  std::sort(sorted.begin(), sorted.end());
  // unique drops neighbouring repeats alone, hence the sort before it: read, open, read becomes {
  // open read }, in an order that does not depend on the input's.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (sorted.empty()) return "";
  std::string set = sorted.front();
  if (sorted.size() > 1) {
    set = "{";
    for (const std::string& p : sorted) set += " " + p;
    set += " }";
  }
  return "allow " + typeOf(source) + " " + typeOf(target) + ":" + tclass + " " + set + ";";
}

bool avcConcerning(const AvcDenial& denial, const std::vector<std::string>& libraryPaths) {
  // An empty name would otherwise match a path that ends in a slash.
  if (denial.name.empty()) return false;
  return std::any_of(libraryPaths.begin(), libraryPaths.end(), [&](const std::string& path) {
    const size_t slash = path.rfind('/');
    // A denial gives a file's base name, not its path, so a file of the same name in another
    // folder matches as well.
    return path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                        denial.name) == 0;
  });
}

std::optional<SelinuxFacts> readSelinuxFacts(const std::string& root) {
  const TreeRead enforce = readTreeFile(root, "/SELINUX/enforce");
  const TreeRead context = readTreeFile(root, "/SELINUX/context");
  const TreeRead processes = readTreeFile(root, "/SELINUX/processes");
  const TreeRead avc = readTreeFile(root, "/SELINUX/avc");
  const std::optional<LabelList> labels = readLabels(root);
  SelinuxFacts facts;
  facts.policy = policyStatus(root);
  // A policy that was there but could not be read is still a fact, so it is enough for a result
  // with everything else missing.
  if (!enforce.ok && !context.ok && !processes.ok && !avc.ok && !labels &&
      facts.policy == "absent") {
    return std::nullopt;
  }
  facts.mode = firstWord(enforce);
  facts.adb_context = contextOf(context);
  if (processes.ok) facts.processes = parseProcesses(processes.bytes);
  if (avc.ok) {
    for (const std::string& line : lines(avc.bytes)) {
      // Lines that hold no complete denial are passed over; the rest keep the log's order.
      if (std::optional<AvcDenial> d = parseAvc(line)) facts.avc.push_back(std::move(*d));
    }
  }
  // readLabels has already reduced each path to one entry, so no two of them compete here.
  if (labels) facts.labels.insert(labels->begin(), labels->end());
  return facts;
}

std::vector<std::string> selinuxFactPaths() {
  std::vector<std::string> out;
  for (const char* name : kFactNames) out.push_back(std::string("/SELINUX/") + name);
  out.push_back(kPolicyPath);
  return out;
}
