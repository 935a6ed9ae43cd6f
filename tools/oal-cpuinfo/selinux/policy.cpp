// SPDX-License-Identifier: Apache-2.0
// The binary policy as libsepol reads it and answers for it.
#include <errno.h>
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
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "capture/capture_archive.h"
#include "files/tree.h"
#include "selinux/policy_child.h"
#include "selinux/selinux.h"

namespace {

// A label as the policy takes it: a bare type as the context Android gives it, u:ROLE:TYPE:s0;
// without MLS, user, role and type only.
std::string asContext(const std::string& label, const char* role, bool mls) {
  // Any colon marks the label as a whole context, kept as it came; a bare type is wrapped, so
  // "shell" with role "r" becomes u:r:shell:s0 under MLS.
  std::string context = label.find(':') != std::string::npos
                            ? label
                            : std::string("u:") + role + ":" + label + (mls ? ":s0" : "");
  if (mls) return context;
  // Cuts at the third colon, where the level begins: in u:r:shell:s0 the search stops at index 9
  // and leaves u:r:shell. A context with fewer colons passes unchanged.
  size_t colon = 0;
  for (int k = 0; k < 3 && colon != std::string::npos; ++k) colon = context.find(':', colon + 1);
  return colon == std::string::npos ? context : context.substr(0, colon);
}

// Declared apart from its definition so that it can carry the format attribute, which lets the
// compiler check the callback's arguments as printf's.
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
  // arg is the string handed to sepol_msg_set_callback. libsepol may report several times for one
  // call, so its messages are joined: "a" then "b" gives "a; b".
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
  // The callback is set on a handle shared by the whole process, so two of these must not overlap:
  // the one that ends first would undo the other. A string given here must outlive the object.
  explicit SepolWords(std::string* into = nullptr) {
    if (into != nullptr) {
      sepol_msg_set_callback(&sepol_compat_handle, collectMessage, into);
    } else {
      sepol_debug(0);
    }
  }
  // Puts back libsepol's default reporting, not whatever was set before, and so drops the handle's
  // pointer to the caller's string.
  ~SepolWords() { sepol_debug(1); }
  SepolWords(const SepolWords&) = delete;
  SepolWords& operator=(const SepolWords&) = delete;
};

}  // namespace

// Owns the parsed policy and its SID table, which libsepol frees by explicit calls; hence no
// copies. The early returns of readHere free a half-read policy through this destructor.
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
    // libsepol keeps these as process-wide pointers, so a method must activate its own State
    // before it asks a service, and calls on different policies must not interleave. Since State
    // sits behind a unique_ptr, moving a Policy leaves the addresses valid.
    sepol_set_policydb(&db);
    sepol_set_sidtab(&sids);
  }

  // Types and attributes share one symbol table, so the flavor is checked: an attribute's name
  // gives null, just as an unknown name does.
  const type_datum_t* type(const std::string& name) const {
    const auto* t =
        static_cast<const type_datum_t*>(hashtab_search(db.p_types.table, name.c_str()));
    return t != nullptr && t->flavor == TYPE_TYPE ? t : nullptr;
  }
};

// These members are defined here, where State is complete, because the unique_ptr must be able to
// delete it.
Policy::Policy(std::unique_ptr<State> state) : state_(std::move(state)) {}
Policy::~Policy() = default;
Policy::Policy(Policy&& other) noexcept = default;
Policy& Policy::operator=(Policy&& other) noexcept = default;

namespace {

// The policy read in this process, without limits.
std::unique_ptr<Policy::State> readHere(const std::string& bytes, std::string& why) {
  // The test for an empty why after the read must see this read's messages alone.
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
  // policydb_read reports through the handle in the policy file, not through the shared one that
  // SepolWords sets, so it needs a collector of its own.
  sepol_msg_set_callback(handle, collectMessage, &why);
  file.handle = handle;
  const int read = policydb_read(&state->db, &file, 0);
  sepol_handle_destroy(handle);
  if (read != 0) {
    if (why.empty()) why = "not a binary SELinux policy";
    return nullptr;
  }
  // policydb_read can succeed on a module as well, so the kind is checked once the read is done.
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
  // A read that succeeds may still have left warnings in why; success hands back an empty one.
  why.clear();
  return state;
}

// Has the signature of ReadPolicy, so that the child can run it. The parsed state is dropped at
// once: just the verdict and the words cross the pipe.
bool readsHere(const std::string& bytes, std::string& why) {
  return readHere(bytes, why) != nullptr;
}

// "s0" or "s0:c0,c2" for a level of the policy.
std::string levelName(const policydb_t& db, const mls_level_t& level) {
  // Sensitivities count from 1 while the name table counts from 0, hence the minus one; a value
  // outside the policy gives an empty name.
  if (level.sens == 0 || level.sens > db.p_levels.nprim) return "";
  std::string out = db.p_sens_val_to_name[level.sens - 1];
  const char* separator = ":";
  ebitmap_node_t* node = nullptr;
  unsigned int bit = 0;
  // Category bits count from 0 and come in rising order, so the first one past the table ends the
  // list. Neighbouring categories are written out one by one, not as a range.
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
  // The cut keeps the leading slash that genfscon paths have: /proc/net/dev gives "proc" and
  // "/net/dev". A path outside these two filesystems gives nothing.
  if (devicePath.starts_with("/proc/")) return std::pair{"proc", devicePath.substr(5)};
  if (devicePath.starts_with("/sys/")) return std::pair{"sysfs", devicePath.substr(4)};
  return std::nullopt;
}

}  // namespace

std::optional<Policy> Policy::load(const std::string& bytes, std::string& why,
                                   const PolicyLimits& limits) {
  // The bytes are parsed twice: first in the limited child, whose memory cannot be handed back,
  // then in this process once the child has succeeded.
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
  // A policy without a "domain" attribute cannot tell domains from other types, so there any known
  // type passes.
  if (domain == nullptr || domain->flavor != TYPE_ATTRIB) return true;
  // Values count from 1, but both the map's index and its bits count from 0.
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

// Ends in one of three ways: a reason when the question cannot be put, allowed true, or allowed
// false, with the missing permissions and a rule where a rule would do.
Policy::Access Policy::mayAccess(const std::string& domain, const std::string& fileLabel,
                                 const char* tclassName,
                                 const std::vector<const char*>& names) const {
  Access out;
  const std::string source = asContext(domain, "r", mls());
  const std::string target = asContext(fileLabel, "object_r", mls());
  // Checked before libsepol sees the contexts, so that an unknown type gets a plain message naming
  // it; an attribute's name is refused here too.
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
    // Declared after words and so destroyed before it: the callback is gone before the string it
    // writes to.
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
    // One computation asks for the union of the permissions; the separate bits are kept to tell
    // afterwards which of them was refused.
    all |= bits[k];
  }
  sepol_av_decision decision{};
  unsigned int reason = 0;
  if (sepol_compute_av_reason(sids[0], sids[1], tclass, all, &decision, &reason) != 0) {
    out.reason = "libsepol could not compute the access";
    return out;
  }
  for (size_t k = 0; k < names.size(); ++k) {
    // If read is granted and open is not, missing holds just "open", and the rule offered below
    // asks for no more than that.
    if ((decision.allowed & bits[k]) == 0) out.missing.emplace_back(names[k]);
  }
  out.allowed = out.missing.empty();
  if (*out.allowed) return out;
  // libsepol weighs constraints only on what the rules grant, so a rule is offered only when
  // nothing but rules is missing.
  if ((reason & ~SEPOL_COMPUTEAV_TE) != 0) {
    // The caller then sees a refusal with neither missing permissions nor a rule: an allow rule
    // alone would not lift it.
    out.missing.clear();
    return out;
  }
  out.allow = allowRule(source, target, tclassName, out.missing);
  // A type that labels the root of a filesystem also covers the files there without a narrower
  // rule, so allowing it reaches far beyond this one file.
  out.allow_broad = isGeneric(typeOf(target));
  return out;
}

bool Policy::isGeneric(const std::string& type) const {
  const policydb_t& db = state_->db;
  for (const genfs_t* g = db.genfs; g != nullptr; g = g->next) {
    for (const ocontext_t* c = g->head; c != nullptr; c = c->next) {
      const uint32_t t = c->context[0].type;
      // The rule for "/" is a filesystem's fallback label. Type values count from 1, so the range
      // is checked before the name is looked up.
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
    // With the class left at 0, the rules that name a class are skipped below and those for every
    // class still count.
    if (sepol_string_to_security_class("file", &file) != 0) file = 0;
  }
  // As the kernel matches them: the longest rule that is a prefix of the path.
  const ocontext_t* best = nullptr;
  for (const genfs_t* g = db.genfs; g != nullptr; g = g->next) {
    if (place->first != g->fstype) continue;
    for (const ocontext_t* c = g->head; c != nullptr; c = c->next) {
      if (c->v.sclass != 0 && c->v.sclass != file) continue;
      // A plain text prefix, not a folder match: a rule for /net also covers /network.
      if (!place->second.starts_with(c->u.name)) continue;
      // For /net/dev the rule "/net" beats "/"; between rules of equal length the first one stays.
      if (best == nullptr || strlen(c->u.name) > strlen(best->u.name)) best = c;
    }
  }
  if (best == nullptr) return "";
  const context_struct_t& c = best->context[0];
  if (c.type < 1 || c.type > db.p_types.nprim) return "";
  // User and role are fixed; the type comes from the rule, and under MLS so does the low level of
  // its range.
  std::string label = std::string("u:object_r:") + db.p_type_val_to_name[c.type - 1];
  if (mls()) label += ":" + levelName(db, c.range.level[0]);
  return label;
}

// Builds three statements: the type, its genfscon line and the allow rule. For /proc/net/dev they
// declare vendor_proc_net, label /net with it and allow the domain that type.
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
    // The folder's leading slash becomes the underscore after the prefix: /devices/system gives
    // vendor_sysfs_devices_system.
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
    // The size is spelled out in the message, so it has to change together with kPolicyCap; the
    // same holds in readPolicyFile.
    why = read.too_large ? "the captured policy is larger than 64 MiB"
                         : std::string("no readable policy at ") + kPolicyPath + " in the capture";
    return std::nullopt;
  }
  return Policy::load(read.bytes, why);
}

std::optional<Policy> readPolicyFile(const std::string& path, std::string& why) {
  // The file is the user's own, but a FIFO would still block and a huge file cost its size.
  struct stat st;
  // stat follows links, so a link to a regular file is accepted, and the kind is known before
  // anything is opened.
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
  // A failed open is caught here too: it sets the fail bit without the end-of-file bit.
  if (!in.good() && !in.eof()) {
    why = "cannot read " + path;
    return std::nullopt;
  }
  // The file may have grown since stat, so the cap is applied again to what was read.
  return Policy::load(bytes.substr(0, kPolicyCap), why);
}
