// SPDX-License-Identifier: Apache-2.0
// SELinux as the codec's domain sees it. On Android a refused open is almost always SELinux, and
// adb's shell domain is not the codec's, so what adb could read says little. From a capture's
// SELinux facts (SELINUX/ below the root) and its binary policy this answers: is the device
// enforcing, which domains its processes run in, which label each captured file carries, may a
// domain open and read a label (attributes expanded, as the kernel does), which allow rule would
// permit what it may not, and which logged denials name one of the library's files.
#ifndef TOOLS_OAL_CPUINFO_SELINUX_SELINUX_H_
#define TOOLS_OAL_CPUINFO_SELINUX_SELINUX_H_

#include <stddef.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One "avc: denied" record, from the kernel log or logcat.
struct AvcDenial {
  std::string scontext, tcontext, tclass;
  std::vector<std::string> perms;
  bool permissive = false;
  std::string name;  // the name= value without its quotes, or "" when there is none
};

// The denial in a log line, read from "avc:" on since logcat and dmesg prefixes differ; nothing
// for a line that holds no complete denial (a granted record, a missing context or class).
std::optional<AvcDenial> parseAvc(const std::string& line);

// The type of a context (u:r:mediacodec:s0 gives mediacodec); a bare type is its own type.
std::string typeOf(const std::string& context);

// The rule as audit2allow writes it: one permission bare, several sorted in braces; source and
// target may be types or contexts. "" when there is no permission.
std::string allowRule(const std::string& source, const std::string& target,
                      const std::string& tclass, const std::vector<std::string>& perms);

// Whether the denial's name= is the base name of one of the paths.
bool avcConcerning(const AvcDenial& denial, const std::vector<std::string>& libraryPaths);

struct SelinuxFacts {
  std::optional<std::string> mode;         // getenforce: "Enforcing" or "Permissive"
  std::optional<std::string> adb_context;  // id -Z in adb's shell
  // "captured", "unreadable" or "absent"; "given" for a policy given on the command line.
  std::string policy;
  // ps -AZ as (context, name), in its order; nothing when the capture holds no ps output.
  std::optional<std::vector<std::pair<std::string, std::string>>> processes;
  std::vector<AvcDenial> avc;                 // the denials in SELINUX/avc, in its order
  std::map<std::string, std::string> labels;  // device path -> label
};

// What the capture at root holds of SELinux, or nothing when it holds no fact of it at all.
std::optional<SelinuxFacts> readSelinuxFacts(const std::string& root);

// The device paths of a capture's SELinux facts (SELINUX/...) and its policy.
std::vector<std::string> selinuxFactPaths();

// What reading a policy may cost. A policy comes from a phone or an archive anyone can send,
// and libsepol trusts its counts: a lie costs gigabytes or never ends.
struct PolicyLimits {
  size_t memory = size_t{256} << 20;  // address space beyond what the tool holds already
  int cpu_seconds = 10;
  int deadline_seconds = 30;
};

// A binary policy, asked as the kernel asks it. libsepol answers from global state, so each
// query points it at this policy first; queries must not run on two threads at once.
class Policy {
 public:
  // The policy in bytes, or nothing with the reason in why. It is read first in a child process
  // held to limits; only a policy that reads there is read here.
  static std::optional<Policy> load(const std::string& bytes, std::string& why,
                                    const PolicyLimits& limits = {});
  ~Policy();
  Policy(Policy&& other) noexcept;
  Policy& operator=(Policy&& other) noexcept;

  // Whether type is a type of the policy, and of its attribute "domain" when it has one.
  bool hasDomain(const std::string& type) const;

  // Whether the policy was built with MLS; without it, contexts carry no level.
  bool mls() const;

  struct Access {
    // true or false when the policy answered; null when it cannot be asked, with reason.
    std::optional<bool> allowed;
    std::string reason;
    std::string allow;                 // the rule that would permit it when not allowed, else ""
    std::vector<std::string> missing;  // the permissions that rule grants
    bool allow_broad = false;          // the rule's target type is a filesystem root's type
  };
  // Whether a process of domain may open and read a file labelled fileLabel. Either may be a
  // bare type, taken as u:r:TYPE:s0 and u:object_r:TYPE:s0; a policy without MLS is asked
  // without the level. allow stays "" when a constraint rather than a missing rule refuses it.
  Access mayOpenAndRead(const std::string& domain, const std::string& fileLabel) const;

  // Whether a process of domain may search a folder labelled dirLabel, as mayOpenAndRead asks.
  Access maySearch(const std::string& domain, const std::string& dirLabel) const;

  // Whether the genfs rules give type to a filesystem's root (genfscon proc /): a rule on it
  // grants every file of that filesystem no other rule names.
  bool isGeneric(const std::string& type) const;

  // The label the genfs rules give a device path below /proc or /sys, the longest matching
  // rule's, as u:object_r:TYPE[:LEVEL]; "" where they give none.
  std::string genfsLabel(const std::string& devicePath) const;

  // libsepol's policy and SID table, known to policy.cpp alone.
  struct State;

 private:
  explicit Policy(std::unique_ptr<State> state);
  // Whether domain may take names, permissions of class tclassName, on a label.
  Access mayAccess(const std::string& domain, const std::string& fileLabel, const char* tclassName,
                   const std::vector<const char*>& names) const;
  std::unique_ptr<State> state_;
};

// The narrow fix for a broad rule on the file at devicePath (its real path on the phone): a type
// of its own for the file's folder, the genfscon line that gives it, and the allow rule on it,
// one statement a line; "" outside /proc and /sys.
std::string labelAdvice(const std::string& domain, const std::string& devicePath,
                        const std::vector<std::string>& perms, bool mls);

// The policy captured at root/sys/fs/selinux/policy, or nothing with the reason in why.
std::optional<Policy> readPolicy(const std::string& root, std::string& why);

// The policy in the file at path (--policy), or nothing with the reason in why.
std::optional<Policy> readPolicyFile(const std::string& path, std::string& why);

#endif  // TOOLS_OAL_CPUINFO_SELINUX_SELINUX_H_
