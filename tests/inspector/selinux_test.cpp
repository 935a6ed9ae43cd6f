// SPDX-License-Identifier: Apache-2.0
#include "selinux.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture_list.h"
#include "support/kernel_tree.h"
#include "tree.h"

namespace {

std::string fileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test policy (tests/inspector/selinux/policy.conf.in) as checkpolicy built it.
Policy basePolicy() {
  std::string why;
  std::optional<Policy> policy = Policy::load(fileBytes(OAL_TEST_SELINUX_POLICY), why);
  EXPECT_TRUE(policy) << why;
  EXPECT_EQ("", why);
  if (!policy) throw std::runtime_error("the test policy does not load: " + why);
  return std::move(*policy);
}

struct AccessCase {
  const char* name;
  const char* domain;
  const char* label;
  bool allowed;
  const char* allow;
};

const AccessCase kAccessCases[] = {
    // The policy grants it only as "allow domain ...": no rule names mediacodec itself.
    {"GrantedOnlyThroughTheDomainAttribute", "mediacodec", "u:object_r:sysfs_devices_system_cpu:s0",
     true, ""},
    {"GrantedThroughCoredomain", "mediacodec", "u:object_r:sysfs:s0", true, ""},
    {"VendorDomainOutsideCoredomain", "hal_camera_default", "u:object_r:sysfs:s0", false,
     "allow hal_camera_default sysfs:file { open read };"},
    {"VendorTypeReadableByThePowerHalOnly", "mediacodec", "u:object_r:vendor_proc_ppm:s0", false,
     "allow mediacodec vendor_proc_ppm:file { open read };"},
    {"ThePowerHalItself", "hal_power_default", "u:object_r:vendor_proc_ppm:s0", true, ""},
    {"OpenButNotRead", "hal_camera_default", "u:object_r:vendor_proc_ppm:s0", false,
     "allow hal_camera_default vendor_proc_ppm:file read;"},
    {"BareTypes", "untrusted_app", "proc_cpuinfo", true, ""},
    {"ProcessContextWithACategory", "u:r:untrusted_app:s0:c0", "u:object_r:proc_cpuinfo:s0", true,
     ""},
    // mlsconstrain refuses it: no allow rule can permit it.
    {"RefusedByAConstraint", "untrusted_app", "u:object_r:proc_cpuinfo:s0:c0", false, ""},
    {"UnknownDomain", "media_swcodec", "u:object_r:proc_cpuinfo:s0", false, ""},
    {"UnknownType", "mediacodec", "u:object_r:vendor_sysfs_gpu:s0", false, ""},
    {"AnAttributeIsNoDomain", "domain", "u:object_r:proc_cpuinfo:s0", false, ""},
    {"AnAttributeIsNoLabel", "mediacodec", "u:object_r:domain:s0", false, ""},
    {"UndefinedLevel", "mediacodec", "u:object_r:proc_cpuinfo:s1", false, ""},
};

void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

class SelinuxAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(SelinuxAccess, MayOpenAndRead) {
  const AccessCase& c = GetParam();
  const Policy::Access access = basePolicy().mayOpenAndRead(c.domain, c.label);
  EXPECT_EQ(c.allowed, access.allowed);
  EXPECT_EQ(c.allow, access.allow);
}

INSTANTIATE_TEST_SUITE_P(SelinuxCases, SelinuxAccess, ::testing::ValuesIn(kAccessCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(SelinuxPolicyTest, KnowsItsDomains) {
  const Policy policy = basePolicy();
  for (const char* type : {"mediacodec", "shell", "hal_power_default", "untrusted_app"}) {
    EXPECT_TRUE(policy.hasDomain(type)) << type;
  }
  for (const char* type :
       {"sysfs", "vendor_proc_ppm", "domain", "coredomain", "media_swcodec", ""}) {
    EXPECT_FALSE(policy.hasDomain(type)) << type;
  }
}

// libsepol answers from the policy last set: each Policy must set its own before it asks.
TEST(SelinuxPolicyTest, EachPolicyAnswersForItself) {
  std::optional<Policy> base = basePolicy();
  std::string why;
  std::optional<Policy> vendor = Policy::load(fileBytes(OAL_TEST_SELINUX_VENDOR_POLICY), why);
  ASSERT_TRUE(vendor) << why;
  EXPECT_FALSE(base->mayOpenAndRead("mediacodec", "vendor_proc_ppm").allowed);
  EXPECT_TRUE(vendor->mayOpenAndRead("mediacodec", "vendor_proc_ppm").allowed);
  EXPECT_FALSE(base->mayOpenAndRead("mediacodec", "vendor_proc_ppm").allowed);
  vendor.reset();
  const Policy moved = std::move(*base);
  base.reset();
  EXPECT_EQ("allow mediacodec vendor_proc_ppm:file { open read };",
            moved.mayOpenAndRead("mediacodec", "vendor_proc_ppm").allow);
  EXPECT_TRUE(moved.mayOpenAndRead("mediacodec", "proc_cpuinfo").allowed);
}

TEST(SelinuxPolicyTest, RefusesWhatIsNoKernelPolicy) {
  const std::string bytes = fileBytes(OAL_TEST_SELINUX_POLICY);
  ASSERT_GT(bytes.size(), 64u);
  for (const std::string& image :
       {std::string(), std::string("not a policy\n"), bytes.substr(0, bytes.size() / 2),
        std::string(4, '\0') + bytes.substr(4)}) {
    std::string why;
    EXPECT_FALSE(Policy::load(image, why)) << image.size() << " bytes";
    EXPECT_NE("", why) << image.size() << " bytes";
  }
}

struct AvcCase {
  const char* name;
  const char* line;
  std::optional<AvcDenial> want;
};

AvcDenial denial(const char* s, const char* t, const char* tclass, std::vector<std::string> perms,
                 bool permissive, const char* name) {
  return {s, t, tclass, std::move(perms), permissive, name};
}

const AvcCase kAvcCases[] = {
    {"Logcat",
     "12-30 10:00:00.123  1234  1234 W media.codec: type=1400 audit(0.0:42): avc: denied { read } "
     "for name=\"dump\" dev=\"proc\" ino=4026532 scontext=u:r:mediacodec:s0 "
     "tcontext=u:object_r:vendor_proc_ppm:s0 tclass=file permissive=0",
     denial("u:r:mediacodec:s0", "u:object_r:vendor_proc_ppm:s0", "file", {"read"}, false, "dump")},
    {"DmesgWithSeveralPermissionsPermissive",
     "[  123.456789] type=1400 audit(1767088800.123:45): avc:  denied  { open read } for  "
     "pid=1234 comm=\"media.codec\" path=\"/proc/ppm/dump\" dev=\"proc\" ino=4026532 "
     "scontext=u:r:mediacodec:s0 tcontext=u:object_r:vendor_proc_ppm:s0 tclass=file "
     "permissive=1",
     denial("u:r:mediacodec:s0", "u:object_r:vendor_proc_ppm:s0", "file", {"open", "read"}, true,
            "")},
    {"UserSpaceAfterAnotherAvcWord",
     "12-30 10:00:01.000   512   512 E SELinux : avc: avc:  denied  { find } for pid=1234 "
     "uid=1046 name=vendor.power scontext=u:r:mediacodec:s0 "
     "tcontext=u:object_r:hal_power_service:s0 tclass=service_manager permissive=0",
     denial("u:r:mediacodec:s0", "u:object_r:hal_power_service:s0", "service_manager", {"find"},
            false, "vendor.power")},
    {"GrantedIsNoDenial",
     "avc:  granted  { read } for name=\"cpuinfo\" scontext=u:r:shell:s0 "
     "tcontext=u:object_r:proc_cpuinfo:s0 tclass=file",
     std::nullopt},
    {"NoClass", "avc: denied { read } for scontext=u:r:shell:s0 tcontext=u:object_r:proc:s0",
     std::nullopt},
    {"NoClosingBrace", "avc: denied { read", std::nullopt},
    {"NoPermission",
     "avc: denied { } for scontext=u:r:shell:s0 tcontext=u:object_r:proc:s0 tclass=file",
     std::nullopt},
    {"NoAvc", "12-30 10:00:00.000  1234  1234 I media.codec: opened /proc/ppm/dump", std::nullopt},
};

void PrintTo(const AvcCase& c, std::ostream* os) { *os << c.name; }

class SelinuxAvc : public ::testing::TestWithParam<AvcCase> {};

TEST_P(SelinuxAvc, Parses) {
  const std::optional<AvcDenial> got = parseAvc(GetParam().line);
  const std::optional<AvcDenial>& want = GetParam().want;
  ASSERT_EQ(want.has_value(), got.has_value());
  if (!want) return;
  EXPECT_EQ(want->scontext, got->scontext);
  EXPECT_EQ(want->tcontext, got->tcontext);
  EXPECT_EQ(want->tclass, got->tclass);
  EXPECT_EQ(want->perms, got->perms);
  EXPECT_EQ(want->permissive, got->permissive);
  EXPECT_EQ(want->name, got->name);
}

INSTANTIATE_TEST_SUITE_P(SelinuxCases, SelinuxAvc, ::testing::ValuesIn(kAvcCases),
                         [](const auto& c) { return std::string(c.param.name); });

struct RuleCase {
  const char* name;
  const char* source;
  const char* target;
  const char* tclass;
  const char* perms;  // blank-separated, in the order given
  const char* want;
};

const RuleCase kRuleCases[] = {
    {"OnePermissionBare", "u:r:mediacodec:s0", "u:object_r:proc_ppm:s0", "file", "read",
     "allow mediacodec proc_ppm:file read;"},
    {"SeveralSortedInBraces", "u:r:mediacodec:s0", "u:object_r:proc_ppm:s0", "file", "read open",
     "allow mediacodec proc_ppm:file { open read };"},
    {"BareTypes", "mediacodec", "sysfs", "dir", "search", "allow mediacodec sysfs:dir search;"},
    {"ARepeatedPermissionOnce", "mediacodec", "sysfs", "file", "read read",
     "allow mediacodec sysfs:file read;"},
    {"CategoriesAreNoPartOfTheType", "u:r:untrusted_app:s0:c149,c256,c512,c768",
     "u:object_r:proc:s0", "file", "getattr read open",
     "allow untrusted_app proc:file { getattr open read };"},
    {"NoPermission", "mediacodec", "sysfs", "file", "", ""},
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class SelinuxRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SelinuxRule, InAudit2allowForm) {
  const RuleCase& c = GetParam();
  std::istringstream in(c.perms);
  const std::vector<std::string> perms{std::istream_iterator<std::string>(in),
                                       std::istream_iterator<std::string>()};
  EXPECT_EQ(c.want, allowRule(c.source, c.target, c.tclass, perms));
}

INSTANTIATE_TEST_SUITE_P(SelinuxCases, SelinuxRule, ::testing::ValuesIn(kRuleCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(SelinuxAvcTest, ConcernsTheLibraryWhenItNamesTheBaseNameOfItsPath) {
  const std::vector<std::string> paths = {"/proc/cpuinfo", "/proc/ppm/dump",
                                          "/sys/devices/system/cpu/cpu0/cpufreq/affected_cpus"};
  AvcDenial d =
      denial("u:r:mediacodec:s0", "u:object_r:vendor_proc_ppm:s0", "file", {"read"}, false, "dump");
  EXPECT_TRUE(avcConcerning(d, paths));
  d.name = "affected_cpus";
  EXPECT_TRUE(avcConcerning(d, paths));
  for (const char* other : {"ppm", "cpu", "cpuinfo_max_freq", "", "/proc/cpuinfo"}) {
    d.name = other;
    EXPECT_FALSE(avcConcerning(d, paths)) << other;
  }
  d.name = "cpuinfo";
  EXPECT_FALSE(avcConcerning(d, {}));
}

class SelinuxFactsTest : public KernelTreeTest {
 protected:
  void writeCapture(const char* policyStatus) {
    CaptureList list;
    list.source = "adb";
    list.time = "2026-12-30T10:00:00Z";
    list.lines = {{"copied", "/proc/cpuinfo"}};
    if (policyStatus != nullptr) list.lines.push_back({policyStatus, "/sys/fs/selinux/policy"});
    tree_.write("CAPTURE", formatCaptureList(list));
  }
};

TEST_F(SelinuxFactsTest, NoneWithoutSelinuxFiles) {
  EXPECT_FALSE(readSelinuxFacts(tree_.root()));
  tree_.write("proc/cpuinfo", "processor\t: 0\n");
  writeCapture("missing");
  EXPECT_FALSE(readSelinuxFacts(tree_.root()));
}

TEST_F(SelinuxFactsTest, ReadsEveryFact) {
  tree_.write("SELINUX/enforce", "Enforcing\r\n");
  tree_.write("SELINUX/context", "u:r:shell:s0\n");
  tree_.write("SELINUX/processes",
              "LABEL                          USER           PID  PPID     VSZ    RSS WCHAN    "
              "        ADDR S NAME\n"
              "u:r:init:s0                    root             1     0 10943404 11568 "
              "do_epoll_wait       0 S init\n"
              "u:r:mediacodec:s0              mediacodec    1234     1 1234567 23456 "
              "binder_ioctl_write_read 0 S media.codec\n"
              "u:r:untrusted_app:s0:c512,c768 u0_a123       5678   900 2345678 34567 "
              "do_epoll_wait       0 S com.example.player remote\n");
  tree_.write("SELINUX/avc",
              "--------- beginning of main\n"
              "12-30 10:00:00.123  1234  1234 W media.codec: type=1400 audit(0.0:42): avc: denied "
              "{ read } for name=\"dump\" dev=\"proc\" ino=4026532 scontext=u:r:mediacodec:s0 "
              "tcontext=u:object_r:vendor_proc_ppm:s0 tclass=file permissive=0\r\n"
              "[  123.4] type=1400 audit(1767088800.1:45): avc:  denied  { open } for  pid=1 "
              "name=\"online\" scontext=u:r:shell:s0 tcontext=u:object_r:sysfs:s0 tclass=file "
              "permissive=1\n");
  tree_.write("SELINUX/labels",
              "u:object_r:proc_cpuinfo:s0\t/proc/cpuinfo\n"
              "u:object_r:vendor_proc_ppm:s0\t/proc/ppm/dump\r\n"
              "a line without a tab\n"
              "u:object_r:sysfs_devices_system_cpu:s0\t"
              "/sys/devices/system/cpu/cpu0/cpufreq/affected_cpus\n");
  const std::optional<SelinuxFacts> facts = readSelinuxFacts(tree_.root());
  ASSERT_TRUE(facts);
  EXPECT_EQ("Enforcing", facts->mode.value_or("(none)"));
  EXPECT_EQ("u:r:shell:s0", facts->adb_context.value_or("(none)"));
  EXPECT_EQ("absent", facts->policy);
  ASSERT_TRUE(facts->processes);
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                {"u:r:init:s0", "init"},
                {"u:r:mediacodec:s0", "media.codec"},
                {"u:r:untrusted_app:s0:c512,c768", "com.example.player remote"}}),
            *facts->processes);
  ASSERT_EQ(2u, facts->avc.size());
  EXPECT_EQ("dump", facts->avc[0].name);
  EXPECT_FALSE(facts->avc[0].permissive);
  EXPECT_EQ("u:r:shell:s0", facts->avc[1].scontext);
  EXPECT_TRUE(facts->avc[1].permissive);
  EXPECT_EQ(
      (std::map<std::string, std::string>{{"/proc/cpuinfo", "u:object_r:proc_cpuinfo:s0"},
                                          {"/proc/ppm/dump", "u:object_r:vendor_proc_ppm:s0"},
                                          {"/sys/devices/system/cpu/cpu0/cpufreq/affected_cpus",
                                           "u:object_r:sysfs_devices_system_cpu:s0"}}),
      facts->labels);
}

TEST_F(SelinuxFactsTest, TellsAnEmptyProcessListFromNone) {
  tree_.write("SELINUX/enforce", "Permissive\n");
  std::optional<SelinuxFacts> facts = readSelinuxFacts(tree_.root());
  ASSERT_TRUE(facts);
  EXPECT_EQ("Permissive", facts->mode.value_or("(none)"));
  EXPECT_FALSE(facts->adb_context);
  EXPECT_FALSE(facts->processes);
  tree_.write("SELINUX/processes", "LABEL USER PID PPID VSZ RSS WCHAN ADDR S NAME\n");
  facts = readSelinuxFacts(tree_.root());
  ASSERT_TRUE(facts);
  ASSERT_TRUE(facts->processes);
  EXPECT_TRUE(facts->processes->empty());
}

// SELINUX/context holds what id -Z printed in adb's shell: the context alone, or, from an id
// that prints everything, a line whose context= word is the context.
struct AdbContextCase {
  const char* name;
  const char* text;
  std::optional<std::string> want;
};

void PrintTo(const AdbContextCase& c, std::ostream* os) { *os << c.name; }

const AdbContextCase kAdbContextCases[] = {
    {"ContextAlone", "u:r:shell:s0\n", "u:r:shell:s0"},
    {"ContextAloneCrLf", "u:r:shell:s0\r\n", "u:r:shell:s0"},
    {"IdsWholeOutput",
     "uid=2000(shell) gid=2000(shell) groups=2000(shell),1004(input),1007(log) "
     "context=u:r:shell:s0\n",
     "u:r:shell:s0"},
    {"Empty", "", std::nullopt},
};

class SelinuxAdbContext : public SelinuxFactsTest,
                          public ::testing::WithParamInterface<AdbContextCase> {};

TEST_P(SelinuxAdbContext, IsTheContextOnly) {
  tree_.write("SELINUX/enforce", "Enforcing\n");
  tree_.write("SELINUX/context", GetParam().text);
  const std::optional<SelinuxFacts> facts = readSelinuxFacts(tree_.root());
  ASSERT_TRUE(facts);
  EXPECT_EQ(GetParam().want, facts->adb_context);
}

INSTANTIATE_TEST_SUITE_P(SelinuxCases, SelinuxAdbContext, ::testing::ValuesIn(kAdbContextCases),
                         [](const auto& c) { return std::string(c.param.name); });

struct PolicyStatusCase {
  const char* name;
  const char* listed;  // the policy's status in CAPTURE, or none
  bool inTree;
  const char* want;
};

const PolicyStatusCase kPolicyStatusCases[] = {
    {"Copied", "copied", true, "captured"},
    {"ListedCopiedButNotInTheTree", "copied", false, "absent"},
    {"PermissionDenied", "permission denied", false, "unreadable"},
    {"Missing", "missing", false, "absent"},
    {"NotListed", nullptr, true, "absent"},
};

void PrintTo(const PolicyStatusCase& c, std::ostream* os) { *os << c.name; }

class SelinuxPolicyStatus : public SelinuxFactsTest,
                            public ::testing::WithParamInterface<PolicyStatusCase> {};

// With no SELINUX files the policy alone decides whether there are facts.
TEST_P(SelinuxPolicyStatus, FromTheCaptureList) {
  const PolicyStatusCase& c = GetParam();
  writeCapture(c.listed);
  if (c.inTree) tree_.write("sys/fs/selinux/policy", fileBytes(OAL_TEST_SELINUX_POLICY));
  const std::optional<SelinuxFacts> facts = readSelinuxFacts(tree_.root());
  ASSERT_EQ(std::string(c.want) != "absent", facts.has_value());
  if (facts) {
    EXPECT_EQ(c.want, facts->policy);
  }
  tree_.write("SELINUX/enforce", "Enforcing\n");
  const std::optional<SelinuxFacts> withMode = readSelinuxFacts(tree_.root());
  ASSERT_TRUE(withMode);
  EXPECT_EQ(c.want, withMode->policy);
}

INSTANTIATE_TEST_SUITE_P(SelinuxCases, SelinuxPolicyStatus, ::testing::ValuesIn(kPolicyStatusCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(SelinuxFactsTest, ReadsTheCapturedPolicyPastTheFileCap) {
  std::string why;
  EXPECT_FALSE(readPolicy(tree_.root(), why));
  EXPECT_NE("", why);
  // libsepol ignores what follows the policy, so padding makes a policy larger than the cap.
  std::string bytes = fileBytes(OAL_TEST_SELINUX_POLICY);
  bytes.resize(kFileCap + 4096, '\0');
  tree_.write("sys/fs/selinux/policy", bytes);
  const std::optional<Policy> policy = readPolicy(tree_.root(), why);
  ASSERT_TRUE(policy) << why;
  EXPECT_TRUE(policy->mayOpenAndRead("hal_power_default", "vendor_proc_ppm").allowed);
}

}  // namespace
