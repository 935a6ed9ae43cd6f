// SPDX-License-Identifier: Apache-2.0
#include "selinux.h"

#include <sepol/debug.h>
#include <sepol/handle.h>
#include <sepol/policydb/ebitmap.h>
#include <sepol/policydb/hashtab.h>
#include <sepol/policydb/policydb.h>
#include <sepol/policydb/services.h>
#include <sepol/policydb/sidtab.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

#include <algorithm>
#include <sstream>

#include "capture_list.h"
#include "tree.h"

namespace {

const char kPolicyPath[] = "/sys/fs/selinux/policy";
// Real policies are 1-3 MiB: the policy may exceed the tree's file cap.
constexpr size_t kPolicyCap = size_t{64} << 20;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isBlank(text[at])) ++at;
    const size_t start = at;
    while (at < text.size() && !isBlank(text[at])) ++at;
    if (at > start) out.push_back(text.substr(start, at - start));
  }
  return out;
}

// Lines without their ends; a capture through adb may end them with \r\n.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
  }
  return out;
}

std::string unquoted(const std::string& value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The words after "avc:": "denied", the permissions in braces, then key=value fields.
std::optional<AvcDenial> parseDenial(const std::vector<std::string>& fields) {
  if (fields.size() < 2 || fields[0] != "denied" || fields[1] != "{") return std::nullopt;
  AvcDenial d;
  size_t k = 2;
  for (; k < fields.size() && fields[k] != "}"; ++k) d.perms.push_back(fields[k]);
  if (k == fields.size() || d.perms.empty()) return std::nullopt;
  for (++k; k < fields.size(); ++k) {
    const size_t eq = fields[k].find('=');
    if (eq == std::string::npos) continue;
    const std::string key = fields[k].substr(0, eq);
    const std::string value = fields[k].substr(eq + 1);
    if (key == "scontext") d.scontext = value;
    if (key == "tcontext") d.tcontext = value;
    if (key == "tclass") d.tclass = value;
    if (key == "permissive") d.permissive = value == "1";
    if (key == "name") d.name = unquoted(value);
  }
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
      columns = fields.size();
      continue;
    }
    if (fields.size() < 2) continue;
    const size_t first = columns >= 2 && fields.size() >= columns ? columns - 1 : fields.size() - 1;
    std::string name = fields[first];
    for (size_t k = first + 1; k < fields.size(); ++k) name += " " + fields[k];
    out.emplace_back(fields.front(), std::move(name));
  }
  return out;
}

std::map<std::string, std::string> parseLabels(const std::string& text) {
  std::map<std::string, std::string> out;
  for (const std::string& line : lines(text)) {
    const size_t tab = line.find('\t');
    if (tab == 0 || tab == std::string::npos || tab + 1 == line.size()) continue;
    out[line.substr(tab + 1)] = line.substr(0, tab);
  }
  return out;
}

std::string policyStatus(const std::string& root) {
  const std::optional<CaptureList> list = readCaptureList(root);
  const std::string* status = list ? list->statusOf(kPolicyPath) : nullptr;
  if (status == nullptr) return "absent";
  if (*status == "permission denied") return "unreadable";
  if (*status == "copied" && inspectPath(root, kPolicyPath).kind == TreeKind::kRegular) {
    return "captured";
  }
  return "absent";
}

// A bare type as the context Android gives it, u:ROLE:TYPE:s0; a context as it is.
std::string asContext(const std::string& label, const char* role) {
  if (label.find(':') != std::string::npos) return label;
  return std::string("u:") + role + ":" + label + ":s0";
}

void collectMessage(void* arg, sepol_handle_t* /*handle*/, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
void collectMessage(void* arg, sepol_handle_t* /*handle*/, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  std::string& why = *static_cast<std::string*>(arg);
  if (!why.empty()) why += "; ";
  why += text;
}

// libsepol reports a context it cannot resolve on stderr; its answer is enough here.
class QuietSepol {
 public:
  QuietSepol() { sepol_debug(0); }
  ~QuietSepol() { sepol_debug(1); }
  QuietSepol(const QuietSepol&) = delete;
  QuietSepol& operator=(const QuietSepol&) = delete;
};

}  // namespace

std::optional<AvcDenial> parseAvc(const std::string& line) {
  for (size_t at = line.find("avc:"); at != std::string::npos; at = line.find("avc:", at + 4)) {
    std::optional<AvcDenial> d = parseDenial(words(line.substr(at + 4)));
    if (d) return d;
  }
  return std::nullopt;
}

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
  if (denial.name.empty()) return false;
  return std::any_of(libraryPaths.begin(), libraryPaths.end(), [&](const std::string& path) {
    const size_t slash = path.rfind('/');
    return path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                        denial.name) == 0;
  });
}

std::optional<SelinuxFacts> readSelinuxFacts(const std::string& root) {
  const TreeRead enforce = readTreeFile(root, "/SELINUX/enforce");
  const TreeRead context = readTreeFile(root, "/SELINUX/context");
  const TreeRead processes = readTreeFile(root, "/SELINUX/processes");
  const TreeRead avc = readTreeFile(root, "/SELINUX/avc");
  const TreeRead labels = readTreeFile(root, "/SELINUX/labels");
  SelinuxFacts facts;
  facts.policy = policyStatus(root);
  if (!enforce.ok && !context.ok && !processes.ok && !avc.ok && !labels.ok &&
      facts.policy == "absent") {
    return std::nullopt;
  }
  facts.mode = firstWord(enforce);
  facts.adb_context = contextOf(context);
  if (processes.ok) facts.processes = parseProcesses(processes.bytes);
  if (avc.ok) {
    for (const std::string& line : lines(avc.bytes)) {
      if (std::optional<AvcDenial> d = parseAvc(line)) facts.avc.push_back(std::move(*d));
    }
  }
  if (labels.ok) facts.labels = parseLabels(labels.bytes);
  return facts;
}

struct Policy::State {
  policydb_t db;
  sidtab_t sids{};  // an empty table destroys as nothing

  State() { policydb_init(&db); }
  ~State() {
    sepol_sidtab_destroy(&sids);
    policydb_destroy(&db);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // libsepol's services answer from the policy and SID table last set.
  void activate() {
    sepol_set_policydb(&db);
    sepol_set_sidtab(&sids);
  }

  const type_datum_t* type(const std::string& name) const {
    const auto* t =
        static_cast<const type_datum_t*>(hashtab_search(db.p_types.table, name.c_str()));
    return t != nullptr && t->flavor == TYPE_TYPE ? t : nullptr;
  }
};

Policy::Policy(std::unique_ptr<State> state) : state_(std::move(state)) {}
Policy::~Policy() = default;
Policy::Policy(Policy&& other) noexcept = default;
Policy& Policy::operator=(Policy&& other) noexcept = default;

std::optional<Policy> Policy::load(const std::string& bytes, std::string& why) {
  why.clear();
  auto state = std::make_unique<State>();
  // policydb_read takes the image as writable memory; it only reads it.
  std::vector<char> image(bytes.begin(), bytes.end());
  policy_file_t file;
  policy_file_init(&file);
  file.type = PF_USE_MEMORY;
  file.data = image.data();
  file.len = image.size();
  sepol_handle_t* handle = sepol_handle_create();
  if (handle == nullptr) {
    why = "libsepol could not start";
    return std::nullopt;
  }
  sepol_msg_set_callback(handle, collectMessage, &why);
  file.handle = handle;
  const int read = policydb_read(&state->db, &file, 0);
  sepol_handle_destroy(handle);
  if (read != 0) {
    if (why.empty()) why = "not a binary SELinux policy";
    return std::nullopt;
  }
  if (state->db.policy_type != POLICY_KERN) {
    why = "a policy module, not the kernel's policy";
    return std::nullopt;
  }
  // policydb_load_isids initialises the SID table itself: a second init would leak the first.
  QuietSepol quiet;
  if (policydb_load_isids(&state->db, &state->sids) != 0) {
    why = "the policy's initial SIDs do not load";
    return std::nullopt;
  }
  why.clear();
  return Policy(std::move(state));
}

bool Policy::hasDomain(const std::string& type) const {
  const type_datum_t* t = state_->type(type);
  if (t == nullptr) return false;
  const auto* domain =
      static_cast<const type_datum_t*>(hashtab_search(state_->db.p_types.table, "domain"));
  if (domain == nullptr || domain->flavor != TYPE_ATTRIB) return true;
  return ebitmap_get_bit(&state_->db.type_attr_map[t->s.value - 1], domain->s.value - 1) != 0;
}

Policy::Access Policy::mayOpenAndRead(const std::string& domain,
                                      const std::string& fileLabel) const {
  const std::string source = asContext(domain, "r");
  const std::string target = asContext(fileLabel, "object_r");
  if (state_->type(typeOf(source)) == nullptr || state_->type(typeOf(target)) == nullptr) {
    return {};
  }
  state_->activate();
  QuietSepol quiet;
  sepol_security_id_t ssid = 0;
  sepol_security_id_t tsid = 0;
  sepol_security_class_t tclass = 0;
  if (sepol_context_to_sid(source.c_str(), source.size() + 1, &ssid) != 0 ||
      sepol_context_to_sid(target.c_str(), target.size() + 1, &tsid) != 0 ||
      sepol_string_to_security_class("file", &tclass) != 0) {
    return {};
  }
  // open and read are usually inherited from the common "file": the class's own table lacks them.
  const char* const names[] = {"open", "read"};
  sepol_access_vector_t bits[2] = {0, 0};
  for (size_t k = 0; k < 2; ++k) {
    if (sepol_string_to_av_perm(tclass, names[k], &bits[k]) != 0) return {};
  }
  sepol_av_decision decision{};
  unsigned int reason = 0;
  if (sepol_compute_av_reason(ssid, tsid, tclass, bits[0] | bits[1], &decision, &reason) != 0) {
    return {};
  }
  std::vector<std::string> missing;
  for (size_t k = 0; k < 2; ++k) {
    if ((decision.allowed & bits[k]) == 0) missing.push_back(names[k]);
  }
  if (missing.empty()) return {true, ""};
  // libsepol weighs constraints only on what the rules grant, so a rule is offered only when
  // nothing but rules is missing.
  if ((reason & ~SEPOL_COMPUTEAV_TE) != 0) return {};
  return {false, allowRule(source, target, "file", missing)};
}

std::optional<Policy> readPolicy(const std::string& root, std::string& why) {
  const TreeRead read = readTreeFile(root, kPolicyPath, kPolicyCap);
  if (!read.ok) {
    why = read.too_large ? "the captured policy is larger than 64 MiB"
                         : std::string("no readable policy at ") + kPolicyPath + " in the capture";
    return std::nullopt;
  }
  return Policy::load(read.bytes, why);
}
