// SPDX-License-Identifier: Apache-2.0
#include "selinux/selinux.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sepol/debug.h>
#include <sepol/handle.h>
#include <sepol/policydb/ebitmap.h>
#include <sepol/policydb/hashtab.h>
#include <sepol/policydb/policydb.h>
#include <sepol/policydb/services.h>
#include <sepol/policydb/sidtab.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "capture/capture_archive.h"
#include "capture/capture_list.h"
#include "files/tree.h"
#include "selinux/labels.h"

namespace {

const char* const kFactNames[] = {"enforce", "context", "processes", "avc", "labels"};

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

// A log line's words, with every "avc:" split off as a marker of its own, even inside a word.
struct AvcToken {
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
  if (end - begin < 2 || begin[0].text != "denied" || begin[1].text != "{") return std::nullopt;
  AvcDenial d;
  const AvcToken* k = begin + 2;
  for (; k != end && k->text != "}"; ++k) d.perms.emplace_back(k->text);
  if (k == end || d.perms.empty()) return std::nullopt;
  for (++k; k != end; ++k) {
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

// A policy in the tree is used whatever CAPTURE says: the line tells how it came, and someone
// may have copied the build's policy in by hand.
std::string policyStatus(const std::string& root) {
  if (inspectPath(root, kPolicyPath).kind == TreeKind::kRegular) return "captured";
  const std::optional<CaptureList> list = readCaptureList(root);
  const std::string* status = list ? list->statusOf(kPolicyPath) : nullptr;
  return status != nullptr && *status == "permission denied" ? "unreadable" : "absent";
}

// A label as the policy takes it: a bare type as the context Android gives it, u:ROLE:TYPE:s0;
// without MLS, user, role and type only.
std::string asContext(const std::string& label, const char* role, bool mls) {
  std::string context = label.find(':') != std::string::npos
                            ? label
                            : std::string("u:") + role + ":" + label + (mls ? ":s0" : "");
  if (mls) return context;
  size_t colon = 0;
  for (int k = 0; k < 3 && colon != std::string::npos; ++k) colon = context.find(':', colon + 1);
  return colon == std::string::npos ? context : context.substr(0, colon);
}

void collectMessage(void* arg, sepol_handle_t* /*handle*/, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
void collectMessage(void* arg, sepol_handle_t* /*handle*/, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  if (line.empty()) return;
  std::string& why = *static_cast<std::string*>(arg);
  if (!why.empty()) why += "; ";
  why += line;
}

}  // namespace

// The handle libsepol's services report through; its type is private to libsepol.
extern "C" struct sepol_handle sepol_compat_handle;

namespace {

// libsepol reports what it cannot resolve on stderr; here its words are kept, or dropped.
class SepolWords {
 public:
  explicit SepolWords(std::string* into = nullptr) {
    if (into != nullptr) {
      sepol_msg_set_callback(&sepol_compat_handle, collectMessage, into);
    } else {
      sepol_debug(0);
    }
  }
  ~SepolWords() { sepol_debug(1); }
  SepolWords(const SepolWords&) = delete;
  SepolWords& operator=(const SepolWords&) = delete;
};

// The bytes of the address space this process holds now.
size_t addressSpace() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void limit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit current;
  if (getrlimit(resource, &current) != 0) return;
  const struct rlimit wanted = {std::min(soft, current.rlim_max), std::min(hard, current.rlim_max)};
  setrlimit(resource, &wanted);
}

double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

using ReadPolicy = bool (*)(const std::string&, std::string&);

// The child's side: the limits, the read, its words on fd, and an exit status that says
// whether it read.
[[noreturn]] void readAsChild(const std::string& bytes, const PolicyLimits& limits, ReadPolicy read,
                              size_t held, int fd) {
  // The tool's own cleanup belongs to the parent; the child dies with it.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const auto cpu = static_cast<rlim_t>(limits.cpu_seconds);
  limit(RLIMIT_CORE, 0, 0);
  limit(RLIMIT_CPU, cpu, cpu + 1);
  limit(RLIMIT_AS, held + limits.memory, held + limits.memory);
  std::string words;
  errno = 0;
  const bool ok = read(bytes, words);
  // A count that asks for more than the limit fails an allocation, whatever libsepol says.
  if (!ok && errno == ENOMEM) {
    words = "reading it needs more than " + std::to_string(limits.memory >> 20) + " MiB";
  }
  for (size_t at = 0; at < words.size();) {
    const ssize_t n = write(fd, words.data() + at, words.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  _exit(ok ? 0 : 1);
}

// What the child says on fd until it closes it, at most 4 KiB kept; false when the deadline
// passes first.
bool childWords(int fd, int deadlineSeconds, std::string& words) {
  const double deadline = now() + deadlineSeconds;
  for (;;) {
    const double left = deadline - now();
    if (left <= 0) return false;
    struct pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left * 1000) + 1);
    if (ready <= 0) continue;
    char chunk[512];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    if (words.size() < 4096) words.append(chunk, static_cast<size_t>(n));
  }
}

// Reads the policy in a forked child held to the limits, which reports libsepol's words on a
// pipe. True when it read there; else false with the reason in why.
bool readsWithinLimits(const std::string& bytes, const PolicyLimits& limits, ReadPolicy read,
                       std::string& why) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    why = std::string("cannot start a process to read it: ") + strerror(errno);
    return false;
  }
  const size_t held = addressSpace();
  const pid_t child = fork();
  const int forkError = errno;
  if (child == 0) {
    close(fds[0]);
    readAsChild(bytes, limits, read, held, fds[1]);
  }
  close(fds[1]);
  if (child < 0) {
    why = std::string("cannot start a process to read it: ") + strerror(forkError);
    close(fds[0]);
    return false;
  }
  std::string words;
  const bool inTime = childWords(fds[0], limits.deadline_seconds, words);
  close(fds[0]);
  if (!inTime) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!inTime) {
    why = "reading it took longer than " + std::to_string(limits.deadline_seconds) + " s";
    return false;
  }
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    why = sig == SIGXCPU || sig == SIGKILL
              ? "reading it took more than " + std::to_string(limits.cpu_seconds) + " s of CPU"
              : std::string("libsepol stopped reading it: ") + strsignal(sig);
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  why = words.empty() ? "not a binary SELinux policy" : words;
  return false;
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
    if (std::optional<AvcDenial> d = parseDenial(t + 1, next)) return d;
    t = next - 1;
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
  const std::optional<LabelList> labels = readLabels(root);
  SelinuxFacts facts;
  facts.policy = policyStatus(root);
  if (!enforce.ok && !context.ok && !processes.ok && !avc.ok && !labels &&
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
  if (labels) facts.labels.insert(labels->begin(), labels->end());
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

namespace {

// The policy read in this process, without limits.
std::unique_ptr<Policy::State> readHere(const std::string& bytes, std::string& why) {
  why.clear();
  auto state = std::make_unique<Policy::State>();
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
    return nullptr;
  }
  sepol_msg_set_callback(handle, collectMessage, &why);
  file.handle = handle;
  const int read = policydb_read(&state->db, &file, 0);
  sepol_handle_destroy(handle);
  if (read != 0) {
    if (why.empty()) why = "not a binary SELinux policy";
    return nullptr;
  }
  if (state->db.policy_type != POLICY_KERN) {
    why = "a policy module, not the kernel's policy";
    return nullptr;
  }
  // policydb_load_isids initialises the SID table itself: a second init would leak the first.
  SepolWords quiet;
  if (policydb_load_isids(&state->db, &state->sids) != 0) {
    why = "the policy's initial SIDs do not load";
    return nullptr;
  }
  why.clear();
  return state;
}

bool readsHere(const std::string& bytes, std::string& why) {
  return readHere(bytes, why) != nullptr;
}

// "s0" or "s0:c0,c2" for a level of the policy.
std::string levelName(const policydb_t& db, const mls_level_t& level) {
  if (level.sens == 0 || level.sens > db.p_levels.nprim) return "";
  std::string out = db.p_sens_val_to_name[level.sens - 1];
  const char* separator = ":";
  ebitmap_node_t* node = nullptr;
  unsigned int bit = 0;
  ebitmap_for_each_positive_bit(&level.cat, node, bit) {
    if (bit >= db.p_cats.nprim) break;
    out += separator;
    out += db.p_cat_val_to_name[bit];
    separator = ",";
  }
  return out;
}

// The filesystem of a device path and the path within it, as genfscon names them.
std::optional<std::pair<std::string, std::string>> genfsPlace(const std::string& devicePath) {
  if (devicePath.starts_with("/proc/")) return std::pair{"proc", devicePath.substr(5)};
  if (devicePath.starts_with("/sys/")) return std::pair{"sysfs", devicePath.substr(4)};
  return std::nullopt;
}

}  // namespace

std::optional<Policy> Policy::load(const std::string& bytes, std::string& why,
                                   const PolicyLimits& limits) {
  if (!readsWithinLimits(bytes, limits, readsHere, why)) return std::nullopt;
  std::unique_ptr<State> state = readHere(bytes, why);
  if (state == nullptr) return std::nullopt;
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

bool Policy::mls() const { return state_->db.mls != 0; }

Policy::Access Policy::mayOpenAndRead(const std::string& domain,
                                      const std::string& fileLabel) const {
  return mayAccess(domain, fileLabel, "file", {"open", "read"});
}

Policy::Access Policy::maySearch(const std::string& domain, const std::string& dirLabel) const {
  return mayAccess(domain, dirLabel, "dir", {"search"});
}

Policy::Access Policy::mayAccess(const std::string& domain, const std::string& fileLabel,
                                 const char* tclassName,
                                 const std::vector<const char*>& names) const {
  Access out;
  const std::string source = asContext(domain, "r", mls());
  const std::string target = asContext(fileLabel, "object_r", mls());
  for (const std::string* context : {&source, &target}) {
    if (state_->type(typeOf(*context)) == nullptr) {
      out.reason = "the policy has no type " + typeOf(*context);
      return out;
    }
  }
  state_->activate();
  sepol_security_id_t sids[2] = {0, 0};
  for (size_t k = 0; k < 2; ++k) {
    const std::string& context = k == 0 ? source : target;
    std::string words;
    SepolWords collect(&words);
    if (sepol_context_to_sid(context.c_str(), context.size() + 1, &sids[k]) != 0) {
      out.reason = "libsepol refused the context " + context + (words.empty() ? "" : ": " + words);
      return out;
    }
  }
  SepolWords quiet;
  sepol_security_class_t tclass = 0;
  if (sepol_string_to_security_class(tclassName, &tclass) != 0) {
    out.reason = std::string("the policy has no class ") + tclassName;
    return out;
  }
  // open and read are usually inherited from the common "file": the class's own table lacks them.
  std::vector<sepol_access_vector_t> bits(names.size(), 0);
  sepol_access_vector_t all = 0;
  for (size_t k = 0; k < names.size(); ++k) {
    if (sepol_string_to_av_perm(tclass, names[k], &bits[k]) != 0) {
      out.reason =
          std::string("the policy's class ") + tclassName + " has no permission " + names[k];
      return out;
    }
    all |= bits[k];
  }
  sepol_av_decision decision{};
  unsigned int reason = 0;
  if (sepol_compute_av_reason(sids[0], sids[1], tclass, all, &decision, &reason) != 0) {
    out.reason = "libsepol could not compute the access";
    return out;
  }
  for (size_t k = 0; k < names.size(); ++k) {
    if ((decision.allowed & bits[k]) == 0) out.missing.emplace_back(names[k]);
  }
  out.allowed = out.missing.empty();
  if (*out.allowed) return out;
  // libsepol weighs constraints only on what the rules grant, so a rule is offered only when
  // nothing but rules is missing.
  if ((reason & ~SEPOL_COMPUTEAV_TE) != 0) {
    out.missing.clear();
    return out;
  }
  out.allow = allowRule(source, target, tclassName, out.missing);
  out.allow_broad = isGeneric(typeOf(target));
  return out;
}

bool Policy::isGeneric(const std::string& type) const {
  const policydb_t& db = state_->db;
  for (const genfs_t* g = db.genfs; g != nullptr; g = g->next) {
    for (const ocontext_t* c = g->head; c != nullptr; c = c->next) {
      const uint32_t t = c->context[0].type;
      if (strcmp(c->u.name, "/") == 0 && t >= 1 && t <= db.p_types.nprim &&
          type == db.p_type_val_to_name[t - 1]) {
        return true;
      }
    }
  }
  return false;
}

std::string Policy::genfsLabel(const std::string& devicePath) const {
  const auto place = genfsPlace(devicePath);
  if (!place) return "";
  const policydb_t& db = state_->db;
  sepol_security_class_t file = 0;
  {
    SepolWords quiet;
    state_->activate();
    if (sepol_string_to_security_class("file", &file) != 0) file = 0;
  }
  // As the kernel matches them: the longest rule that is a prefix of the path.
  const ocontext_t* best = nullptr;
  for (const genfs_t* g = db.genfs; g != nullptr; g = g->next) {
    if (place->first != g->fstype) continue;
    for (const ocontext_t* c = g->head; c != nullptr; c = c->next) {
      if (c->v.sclass != 0 && c->v.sclass != file) continue;
      if (!place->second.starts_with(c->u.name)) continue;
      if (best == nullptr || strlen(c->u.name) > strlen(best->u.name)) best = c;
    }
  }
  if (best == nullptr) return "";
  const context_struct_t& c = best->context[0];
  if (c.type < 1 || c.type > db.p_types.nprim) return "";
  std::string label = std::string("u:object_r:") + db.p_type_val_to_name[c.type - 1];
  if (mls()) label += ":" + levelName(db, c.range.level[0]);
  return label;
}

std::string labelAdvice(const std::string& domain, const std::string& devicePath,
                        const std::vector<std::string>& perms, bool mls) {
  const auto place = genfsPlace(devicePath);
  if (!place || perms.empty()) return "";
  // The file's folder; a file at the filesystem's top is labelled alone.
  std::string folder = place->second.substr(0, place->second.rfind('/'));
  if (folder.empty()) folder = place->second;
  std::string type = "vendor_" + std::string(place->first == "proc" ? "proc" : "sysfs");
  for (char c : folder) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    type += word ? c : '_';
  }
  const std::string attribute = place->first == "proc" ? "proc_type" : "sysfs_type";
  return "type " + type + ", fs_type, " + attribute + ";\n" + "genfscon " + place->first + " " +
         folder + " u:object_r:" + type + (mls ? ":s0" : "") + "\n" +
         allowRule(domain, type, "file", perms);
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

std::optional<Policy> readPolicyFile(const std::string& path, std::string& why) {
  // The file is the user's own, but a FIFO would still block and a huge file cost its size.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    why = "cannot read " + path + ": " + strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    why = path + " is not a regular file";
    return std::nullopt;
  }
  if (static_cast<size_t>(st.st_size) > kPolicyCap) {
    why = path + " is larger than 64 MiB";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    why = "cannot read " + path;
    return std::nullopt;
  }
  return Policy::load(bytes.substr(0, kPolicyCap), why);
}

std::vector<std::string> selinuxFactPaths() {
  std::vector<std::string> out;
  for (const char* name : kFactNames) out.push_back(std::string("/SELINUX/") + name);
  out.push_back(kPolicyPath);
  return out;
}
