// SPDX-License-Identifier: Apache-2.0
#include "selinux/selinux.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/capture_list.h"
#include "files/tree.h"
#include "support/kernel_tree.h"

namespace {

// A file that cannot be opened gives an empty string, not an error, so callers must notice that
// themselves. The stream is binary and istreambuf_iterator skips no whitespace, so the bytes
// arrive unchanged.
std::string fileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A test policy (tests/inspector/selinux/policy.conf.in) as checkpolicy built it.
Policy loadPolicy(const char* path) {
  // A load that succeeds must also leave why empty, so both are checked before the policy is
  // handed on.
  std::string why;
  std::optional<Policy> policy = Policy::load(fileBytes(path), why);
  EXPECT_TRUE(policy) << why;
  EXPECT_EQ("", why);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed load throws
  // instead. GoogleTest reports the exception as a failure of the running test, and the empty
  // optional is not dereferenced.
  if (!policy) throw std::runtime_error(std::string("a test policy does not load: ") + why);
  // Returning *policy by itself would ask for a copy; the move takes the Policy out of the
  // optional.
  return std::move(*policy);
}

// Reads and loads the file anew on each call, so tests that use it share no Policy object. This is
// the policy with MLS, the same one that kMls names.
Policy basePolicy() { return loadPolicy(OAL_TEST_SELINUX_POLICY); }

// One question to a policy and the answer expected. The domain and the label may each be a bare
// type or a whole context, and the expected rule names just the types.
struct AccessCase {
  const char* name;
  const char* policy;  // the binary policy's path
  const char* domain;
  const char* label;
  // Three outcomes: true for granted, false for refused, and nullopt when the policy cannot
  // answer. In the nullopt cases reason must say why and allow stays empty.
  std::optional<bool> allowed;
  const char* allow;
  const char* reason;         // what allowed_reason starts with; "" when the policy answered
  std::optional<bool> broad;  // with a rule: whether its type is a filesystem root's
};

const char* const kMls = OAL_TEST_SELINUX_POLICY;
const char* const kNoMls = OAL_TEST_SELINUX_NOMLS_POLICY;

// The suggested rule holds just the permissions that are missing: in OpenButNotRead open is
// already granted, so the rule asks for read alone. An empty allow beside false means that no rule
// would help, as in RefusedByAConstraint. Attributes such as domain get the same answer as an
// unknown type, since neither can be the type of a process or a file.
const AccessCase kAccessCases[] = {
    // The policy grants it only as "allow domain ...": no rule names mediacodec itself.
    {"GrantedOnlyThroughTheDomainAttribute", kMls, "mediacodec",
     "u:object_r:sysfs_devices_system_cpu:s0", true, "", "", std::nullopt},
    {"GrantedThroughCoredomain", kMls, "mediacodec", "u:object_r:sysfs:s0", true, "", "",
     std::nullopt},
    {"VendorDomainOutsideCoredomain", kMls, "hal_camera_default", "u:object_r:sysfs:s0", false,
     "allow hal_camera_default sysfs:file { open read };", "", true},
    {"VendorTypeReadableByThePowerHalOnly", kMls, "mediacodec", "u:object_r:vendor_proc_ppm:s0",
     false, "allow mediacodec vendor_proc_ppm:file { open read };", "", false},
    {"ThePowerHalItself", kMls, "hal_power_default", "u:object_r:vendor_proc_ppm:s0", true, "", "",
     std::nullopt},
    {"OpenButNotRead", kMls, "hal_camera_default", "u:object_r:vendor_proc_ppm:s0", false,
     "allow hal_camera_default vendor_proc_ppm:file read;", "", false},
    {"BareTypes", kMls, "untrusted_app", "proc_cpuinfo", true, "", "", std::nullopt},
    {"ProcessContextWithACategory", kMls, "u:r:untrusted_app:s0:c0", "u:object_r:proc_cpuinfo:s0",
     true, "", "", std::nullopt},
    // mlsconstrain refuses it: no allow rule can permit it, but the policy did answer.
    {"RefusedByAConstraint", kMls, "untrusted_app", "u:object_r:proc_cpuinfo:s0:c0", false, "", "",
     std::nullopt},
    {"PlainProcIsBroad", kMls, "mediacodec", "u:object_r:proc:s0", false,
     "allow mediacodec proc:file { open read };", "", true},
    {"VendorConfigsForEveryDomain", kMls, "mediacodec", "u:object_r:vendor_configs_file:s0", true,
     "", "", std::nullopt},
    {"ShellDataForTheShellOnly", kMls, "mediacodec", "u:object_r:shell_data_file:s0", false,
     "allow mediacodec shell_data_file:file { open read };", "", false},
    // Questions the policy cannot answer: never a "may not".
    {"UnknownDomain", kMls, "media_swcodec", "u:object_r:proc_cpuinfo:s0", std::nullopt, "",
     "the policy has no type media_swcodec", std::nullopt},
    {"UnknownType", kMls, "mediacodec", "u:object_r:vendor_sysfs_gpu:s0", std::nullopt, "",
     "the policy has no type vendor_sysfs_gpu", std::nullopt},
    {"AnAttributeIsNoDomain", kMls, "domain", "u:object_r:proc_cpuinfo:s0", std::nullopt, "",
     "the policy has no type domain", std::nullopt},
    {"AnAttributeIsNoLabel", kMls, "mediacodec", "u:object_r:domain:s0", std::nullopt, "",
     "the policy has no type domain", std::nullopt},
    {"UndefinedLevel", kMls, "mediacodec", "u:object_r:proc_cpuinfo:s1", std::nullopt, "",
     "libsepol refused the context u:object_r:proc_cpuinfo:s1", std::nullopt},
    // Without MLS the captured :s0 is dropped, so the answers are real.
    {"NoMlsGrantedDespiteTheLevel", kNoMls, "mediacodec", "u:object_r:vendor_configs_file:s0", true,
     "", "", std::nullopt},
    {"NoMlsRefusedWithItsRule", kNoMls, "mediacodec", "u:object_r:shell_data_file:s0", false,
     "allow mediacodec shell_data_file:file { open read };", "", false},
    {"NoMlsBareTypes", kNoMls, "mediacodec", "proc", false,
     "allow mediacodec proc:file { open read };", "", true},
    {"NoMlsProcessWithCategories", kNoMls, "u:r:untrusted_app:s0:c512,c768",
     "u:object_r:proc_cpuinfo:s0", true, "", "", std::nullopt},
    {"NoMlsUnknownType", kNoMls, "mediacodec", "u:object_r:vendor_sysfs_gpu:s0", std::nullopt, "",
     "the policy has no type vendor_sysfs_gpu", std::nullopt},
};

// Makes GoogleTest print the case's name in place of the struct's raw bytes.
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

class SelinuxAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(SelinuxAccess, MayOpenAndRead) {
  const AccessCase& c = GetParam();
  // The policy is loaded again for each case, so an earlier case cannot influence this answer.
  const Policy::Access access = loadPolicy(c.policy).mayOpenAndRead(c.domain, c.label);
  EXPECT_EQ(c.allowed, access.allowed);
  EXPECT_EQ(c.allow, access.allow);
  // A prefix is compared because the end of a libsepol refusal is libsepol's own text. An empty
  // expected reason is a prefix of any string, so this line alone would accept an unexpected
  // reason; the next check closes that gap.
  EXPECT_TRUE(access.reason.starts_with(c.reason)) << access.reason;
  EXPECT_EQ(std::string(c.reason).empty(), access.reason.empty()) << access.reason;
  // Cases without a suggested rule leave broad as nullopt, which here demands that allow_broad be
  // false.
  EXPECT_EQ(c.broad.value_or(false), access.allow_broad);
}

// The generator makes the case's name the last part of the test's name. GoogleTest needs such
// names to be unique within the suite and made of letters and digits, so new cases must keep to
// that.
INSTANTIATE_TEST_SUITE_P(SelinuxCases, SelinuxAccess, ::testing::ValuesIn(kAccessCases),
                         [](const auto& c) { return std::string(c.param.name); });

// libsepol's own words say why a context is refused.
TEST(SelinuxPolicyTest, ARefusedContextSaysLibsepolsWords) {
  const Policy::Access access = basePolicy().mayOpenAndRead("mediacodec", "u:object_r:proc:s1");
  // allowed is an optional, so this asserts that there is no answer at all. A plain refusal, an
  // optional holding false, would fail here.
  ASSERT_FALSE(access.allowed);
  EXPECT_NE(std::string::npos, access.reason.find("u:object_r:proc:s1: ")) << access.reason;
  // Being longer than the fixed prefix proves that some text from libsepol follows it.
  EXPECT_GT(access.reason.size(),
            std::string("libsepol refused the context u:object_r:proc:s1: ").size());
}

// Loads both policies together and asks for the same path, so the difference between the labels is
// the level alone: :s0 is appended with MLS and left out without it.
TEST(SelinuxPolicyTest, GenfsRulesGiveLabelsAndMarkGenericTypes) {
  const Policy mls = basePolicy();
  const Policy plain = loadPolicy(kNoMls);
  EXPECT_TRUE(mls.mls());
  EXPECT_FALSE(plain.mls());
  // No more specific rule of this policy covers /proc/ppm, so the path falls back to the label of
  // the root of proc. /proc/cpuinfo below has a rule of its own and gets proc_cpuinfo.
  EXPECT_EQ("u:object_r:proc:s0", mls.genfsLabel("/proc/ppm/dump_cluster_0_dvfs_table"));
  EXPECT_EQ("u:object_r:proc", plain.genfsLabel("/proc/ppm/dump_cluster_0_dvfs_table"));
  EXPECT_EQ("u:object_r:proc_cpuinfo:s0", mls.genfsLabel("/proc/cpuinfo"));
  EXPECT_EQ("u:object_r:sysfs:s0", mls.genfsLabel("/sys/devices/system/cpu/cputopo/nr_clusters"));
  // A path outside the filesystems that genfs rules label gives an empty string, not a guessed
  // label.
  EXPECT_EQ("", mls.genfsLabel("/vendor/etc/oal/cputopo"));
  for (const char* type : {"proc", "sysfs"}) EXPECT_TRUE(mls.isGeneric(type)) << type;
  // A type with a narrower use is not generic, even when its files lie in proc or sysfs, and
  // neither is the empty name.
  for (const char* type : {"proc_cpuinfo", "vendor_proc_ppm", "sysfs_devices_system_cpu", ""}) {
    EXPECT_FALSE(mls.isGeneric(type)) << type;
  }
}

// A path that may not be read and the policy lines expected as advice for it. An empty want means
// that no advice is given.
struct AdviceCase {
  const char* name;
  const char* path;
  bool mls;
  const char* want;
};

// The new type's name is vendor_, the filesystem's type and the folder, with characters such as /
// and @ turned into underscores: /proc/ppm/dump_cluster_0_dvfs_table has the folder /ppm, giving
// vendor_proc_ppm. The genfscon path is relative to the mount, so /sys/firmware becomes /firmware.
// A file directly below /proc has no folder of its own, so the file itself is labelled; labelling
// its folder would relabel the whole of proc.
const AdviceCase kAdviceCases[] = {
    {"ProcFolder", "/proc/ppm/dump_cluster_0_dvfs_table", true,
     "type vendor_proc_ppm, fs_type, proc_type;\n"
     "genfscon proc /ppm u:object_r:vendor_proc_ppm:s0\n"
     "allow mediacodec vendor_proc_ppm:file { open read };"},
    {"WithoutMls", "/proc/ppm/dump_cluster_0_dvfs_table", false,
     "type vendor_proc_ppm, fs_type, proc_type;\n"
     "genfscon proc /ppm u:object_r:vendor_proc_ppm\n"
     "allow mediacodec vendor_proc_ppm:file { open read };"},
    // A CPU's of_node leads here: the folder of the link's target.
    {"DeviceTreeTarget", "/sys/firmware/devicetree/base/cpus/cpu@0/compatible", true,
     "type vendor_sysfs_firmware_devicetree_base_cpus_cpu_0, fs_type, sysfs_type;\n"
     "genfscon sysfs /firmware/devicetree/base/cpus/cpu@0 "
     "u:object_r:vendor_sysfs_firmware_devicetree_base_cpus_cpu_0:s0\n"
     "allow mediacodec vendor_sysfs_firmware_devicetree_base_cpus_cpu_0:file { open read };"},
    {"AFileAtTheTopAlone", "/proc/cpuinfo", true,
     "type vendor_proc_cpuinfo, fs_type, proc_type;\n"
     "genfscon proc /cpuinfo u:object_r:vendor_proc_cpuinfo:s0\n"
     "allow mediacodec vendor_proc_cpuinfo:file { open read };"},
    {"OutsideProcAndSys", "/vendor/etc/cputopo", true, ""},
};

void PrintTo(const AdviceCase& c, std::ostream* os) { *os << c.name; }

class SelinuxAdvice : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(SelinuxAdvice, LabelsTheFolder) {
  const AdviceCase& c = GetParam();
  // The mls flag decides whether the genfscon label ends in :s0; the rest of the advice is the
  // same in ProcFolder and WithoutMls.
  EXPECT_EQ(c.want, labelAdvice("mediacodec", c.path, {"open", "read"}, c.mls));
}

INSTANTIATE_TEST_SUITE_P(SelinuxCases, SelinuxAdvice, ::testing::ValuesIn(kAdviceCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(SelinuxPolicyTest, KnowsItsDomains) {
  const Policy policy = basePolicy();
  for (const char* type : {"mediacodec", "shell", "hal_power_default", "untrusted_app"}) {
    EXPECT_TRUE(policy.hasDomain(type)) << type;
  }
  // Names that must not pass for domains: file types, attributes, a type the policy lacks and the
  // empty string. Existing as a type is therefore not enough.
  for (const char* type :
       {"sysfs", "vendor_proc_ppm", "domain", "coredomain", "media_swcodec", ""}) {
    EXPECT_FALSE(policy.hasDomain(type)) << type;
  }
}

// libsepol answers from the policy last set: each Policy must set its own before it asks.
TEST(SelinuxPolicyTest, EachPolicyAnswersForItself) {
  // Held in an optional so that the test can destroy it at a chosen point below.
  std::optional<Policy> base = basePolicy();
  std::string why;
  std::optional<Policy> vendor = Policy::load(fileBytes(OAL_TEST_SELINUX_VENDOR_POLICY), why);
  ASSERT_TRUE(vendor) << why;
  // Comparing with false, not using EXPECT_FALSE, makes an unanswered question fail: an empty
  // optional does not equal false. Asking base, vendor and base again means that a Policy relying
  // on the one set last would give a wrong answer in the second or third question.
  EXPECT_EQ(false, base->mayOpenAndRead("mediacodec", "vendor_proc_ppm").allowed);
  EXPECT_EQ(true, vendor->mayOpenAndRead("mediacodec", "vendor_proc_ppm").allowed);
  EXPECT_EQ(false, base->mayOpenAndRead("mediacodec", "vendor_proc_ppm").allowed);
  // Destroys the policy that is not the one asked last, then moves the other and destroys the
  // emptied original. The moved-to object must still answer, which fails if the move leaves the
  // new object tied to the old one or if the old one frees what it gave away.
  vendor.reset();
  const Policy moved = std::move(*base);
  base.reset();
  EXPECT_EQ("allow mediacodec vendor_proc_ppm:file { open read };",
            moved.mayOpenAndRead("mediacodec", "vendor_proc_ppm").allow);
  EXPECT_EQ(true, moved.mayOpenAndRead("mediacodec", "proc_cpuinfo").allowed);
}

TEST(SelinuxPolicyTest, RefusesWhatIsNoKernelPolicy) {
  const std::string bytes = fileBytes(OAL_TEST_SELINUX_POLICY);
  // Guards the images below: an unreadable file would give an empty string, and then the half
  // policy would test nothing and substr(4) would throw.
  ASSERT_GT(bytes.size(), 64u);
  // Four kinds of bad image: nothing, plain text, a policy cut in half, and one of full length
  // whose first four bytes are zeroed, so that just its beginning is wrong.
  for (const std::string& image :
       {std::string(), std::string("not a policy\n"), bytes.substr(0, bytes.size() / 2),
        std::string(4, '\0') + bytes.substr(4)}) {
    // Declared inside the loop, so that a reason left by one image cannot satisfy the check for
    // the next.
    std::string why;
    EXPECT_FALSE(Policy::load(image, why)) << image.size() << " bytes";
    EXPECT_NE("", why) << image.size() << " bytes";
  }
}

// A policy module reads as a policy, but no kernel loads one on its own: it is refused as such.
TEST(SelinuxPolicyTest, RefusesAPolicyModule) {
  std::string why;
  EXPECT_FALSE(Policy::load(fileBytes(OAL_TEST_SELINUX_MODULE), why));
  // The whole text is compared, so a module refused for some other reason, such as a failed read,
  // does not pass.
  EXPECT_EQ("a policy module, not the kernel's policy", why);
}

// Where a symbol table's counts (nprim, nel) stand in a policy image: just before its first
// entry, whose name's length opens it and whose name stands nameAt bytes into it.
size_t countsAt(const std::string& image, const std::vector<std::string>& names, size_t nameAt) {
  // Reads four bytes in the host's byte order. It copies them because the offset may be unaligned,
  // where a direct read through a uint32_t pointer would be undefined.
  auto word = [&](size_t at) {
    uint32_t v = 0;
    memcpy(&v, image.data() + at, sizeof v);
    return v;
  };
  // Tries every byte offset, since names of varying length leave the tables unaligned. The bound
  // keeps the two counts and the length word inside the image and makes the start of the name a
  // valid position for substr.
  for (size_t at = 0; at + 12 + nameAt < image.size(); ++at) {
    // Cheap filter before the name is built: the two counts must be equal and not zero. It relies
    // on the sought table having nprim equal to nel.
    if (word(at) == 0 || word(at) != word(at + 4)) continue;
    // The entry starts after the two counts, at at + 8. With nameAt 24 the length is read at at +
    // 8 and the name at at + 32. At a chance match the length may be nonsense; substr then stops
    // at the end of the image.
    const std::string name = image.substr(at + 8 + nameAt, word(at + 8));
    // Accepts any of the table's names, so the caller need not know which entry was written first.
    if (std::find(names.begin(), names.end(), name) != names.end()) return at;
  }
  // Throwing stops the test here; a made-up offset would have it overwrite unrelated bytes and
  // perhaps still see a refusal.
  throw std::runtime_error("no symbol table of those names in the policy");
}

// A table in the policy whose count is to be falsified, the limits to load it under and the
// refusal expected.
struct LieCase {
  const char* name;
  std::vector<std::string> names;  // the table's entries
  // Distance from the start of an entry to its name, which differs by table: 24 for the classes
  // and 16 for the types.
  size_t nameAt;
  PolicyLimits limits;
  const char* reason;  // what why starts with
};

// The shift is done in size_t because 1 is an int, and shifting a 32-bit int by 40 is undefined.
constexpr size_t kNoMemoryLimit = size_t{1} << 40;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces these sanitizers through predefined macros; Clang is asked through __has_feature
// in the next branch.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// This test sits in an #if of its own because a compiler without __has_feature could not parse the
// call, even behind a defined() in the same condition.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#ifdef OAL_TEST_EMULATED
// Set by the build, as the code has no test of its own for running under an emulator.
constexpr bool kEmulated = true;
#else
constexpr bool kEmulated = false;
#endif

// Empty braces leave PolicyLimits at its own initial values. The other limits are memory, seconds
// of CPU and seconds until the deadline. Each of the last two cases sets one time limit to 1 and
// the other to 60, so that the expected one is reached first, and lifts the memory limit so that
// it does not end the load before them.
const LieCase kLieCases[] = {
    {"ClassesCountUnderTheMemoryLimit",
     {"file", "dir", "process"},
     24,
     {},
     "reading it needs more than"},
    {"TypesCountUnderTheMemoryLimit",
     {"kernel", "mediacodec", "shell", "untrusted_app", "hal_camera_default", "hal_power_default",
      "sysfs_devices_system_cpu", "proc_cpuinfo", "vendor_proc_ppm", "vendor_configs_file",
      "shell_data_file", "sysfs", "proc", "unlabeled", "domain", "coredomain", "fs_type",
      "proc_type", "sysfs_type"},
     16,
     {},
     "reading it needs more than"},
    // Given the memory, the classes' count spins: the CPU limit or the deadline ends it.
    {"ClassesCountPastTheCpuLimit",
     {"file", "dir", "process"},
     24,
     {kNoMemoryLimit, 1, 60},
     "reading it took more than 1 s of CPU"},
    {"ClassesCountPastTheDeadline",
     {"file", "dir", "process"},
     24,
     {kNoMemoryLimit, 60, 1},
     "reading it took longer than 1 s"},
};

void PrintTo(const LieCase& c, std::ostream* os) { *os << c.name; }

class SelinuxLies : public ::testing::TestWithParam<LieCase> {};

// A policy whose count lies is refused with the reason, and the tool goes on.
TEST_P(SelinuxLies, RefusesACountThatLies) {
  const LieCase& c = GetParam();
  std::string image = fileBytes(OAL_TEST_SELINUX_POLICY);
  const size_t at = countsAt(image, c.names, c.nameAt);
  std::string why;
  // The true image must load under the very same limits. Without this, limits too tight for an
  // honest policy would look like a detected lie.
  ASSERT_TRUE(Policy::load(image, why, c.limits)) << why;
  // Claims 1,073,741,823 entries. Just the first of the two counts is overwritten; the second
  // keeps its true value.
  const uint32_t lie = 0x3fffffff;
  memcpy(image.data() + at, &lie, sizeof lie);
  EXPECT_FALSE(Policy::load(image, why, c.limits));
  // A sanitizer's allocator ends the child its own way when an allocation is refused, and under
  // an emulator the CPU limit or the deadline may end it first; either way it is refused.
  if (!(kSanitized || kEmulated) || !std::string(c.reason).starts_with("reading it needs")) {
    EXPECT_TRUE(why.starts_with(c.reason)) << why;
  } else if (!kSanitized) {
    EXPECT_TRUE(why.starts_with("reading it ")) << why;
  }
  EXPECT_NE("", why);
  // The parent is untouched: the true policy still reads and answers.
  EXPECT_EQ(true, basePolicy().mayOpenAndRead("mediacodec", "proc_cpuinfo").allowed);
}

INSTANTIATE_TEST_SUITE_P(SelinuxCases, SelinuxLies, ::testing::ValuesIn(kLieCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A log line and the denial it should yield, or nullopt when it holds no complete one.
struct AvcCase {
  const char* name;
  const char* line;
  std::optional<AvcDenial> want;
};

// Builds the expected record for the table below, with the arguments in the order of AvcDenial's
// fields. perms is taken by value so that it can be moved into the result.
AvcDenial denial(const char* s, const char* t, const char* tclass, std::vector<std::string> perms,
                 bool permissive, const char* name) {
  return {s, t, tclass, std::move(perms), permissive, name};
}

// Permissions stay in the order logged. A name is taken with or without quotes, but a path= field
// does not stand in for it: the dmesg case expects an empty name. Without a permissive field the
// denial counts as enforced, as in AvcInsideAWord. In ACutRecordBeforeAWholeOne the first record
// has no closing brace before the next avc:, so the result is { open } from the second, without
// read.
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
    // A record ends at the next "avc:": a cut one does not swallow the complete one after it.
    {"ACutRecordBeforeAWholeOne",
     "avc: denied { read avc: denied { open } for name=\"online\" scontext=u:r:shell:s0 "
     "tcontext=u:object_r:sysfs:s0 tclass=file permissive=0",
     denial("u:r:shell:s0", "u:object_r:sysfs:s0", "file", {"open"}, false, "online")},
    {"AvcInsideAWord",
     "audit(0.0:7):avc: denied { read } for name=\"dump\" scontext=u:r:mediacodec:s0 "
     "tcontext=u:object_r:proc:s0 tclass=file",
     denial("u:r:mediacodec:s0", "u:object_r:proc:s0", "file", {"read"}, false, "dump")},
    {"FieldsOfTheNextRecordAreNotThisOnes",
     "avc: denied { read } for name=\"dump\" avc: scontext=u:r:shell:s0 "
     "tcontext=u:object_r:proc:s0 tclass=file",
     std::nullopt},
};

void PrintTo(const AvcCase& c, std::ostream* os) { *os << c.name; }

class SelinuxAvc : public ::testing::TestWithParam<AvcCase> {};

TEST_P(SelinuxAvc, Parses) {
  const std::optional<AvcDenial> got = parseAvc(GetParam().line);
  const std::optional<AvcDenial>& want = GetParam().want;
  // Must be an ASSERT: with just one side present, the comparisons below would dereference an
  // empty optional.
  ASSERT_EQ(want.has_value(), got.has_value());
  // Here both are empty, which is the expected result for a line without a complete denial.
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

// Arguments for one allow rule and its text. The contexts may be whole or bare types.
struct RuleCase {
  const char* name;
  const char* source;
  const char* target;
  const char* tclass;
  const char* perms;  // blank-separated, in the order given
  const char* want;
};

// Permissions come out sorted and without repeats, and braces appear just for more than one: read
// open gives { open read }, while read read gives a bare read. The type is the third field of a
// context, so commas and colons in the categories after it must not matter. Without permissions
// there is no rule, and the result is an empty string.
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
  // Braces are needed: with parentheses this line would declare a function. The iterators do not
  // convert to strings, so the range constructor is chosen, and blank text gives an empty vector.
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
  // Near misses that must not count: a folder within a path, a longer file name, an empty name,
  // and a whole path where the record would hold a base name.
  for (const char* other : {"ppm", "cpu", "cpuinfo_max_freq", "", "/proc/cpuinfo"}) {
    d.name = other;
    EXPECT_FALSE(avcConcerning(d, paths)) << other;
  }
  d.name = "cpuinfo";
  // The name would match one of the paths above, so the empty list is what makes the answer no.
  EXPECT_FALSE(avcConcerning(d, {}));
}

// Adds a CAPTURE writer to the temporary tree of KernelTreeTest, for the tests that read SELinux
// facts from files.
class SelinuxFactsTest : public KernelTreeTest {
 protected:
  // Writes CAPTURE through formatCaptureList, so the tests follow the tool's own format. A null
  // policyStatus leaves the policy's line out, which differs from listing it as missing.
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
  // A capture list and an ordinary proc file are not facts about SELinux, so the result stays
  // empty.
  writeCapture("missing");
  EXPECT_FALSE(readSelinuxFacts(tree_.root()));
}

TEST_F(SelinuxFactsTest, ReadsEveryFact) {
  // The CRLF ending here and in some lines below must not end up in the values read.
  tree_.write("SELINUX/enforce", "Enforcing\r\n");
  tree_.write("SELINUX/context", "u:r:shell:s0\n");
  // The header is no process. The name is the last column and may hold a blank, as in the third
  // process, so it must be read to the end of the line and not as one word.
  tree_.write("SELINUX/processes",
              "LABEL                          USER           PID  PPID     VSZ    RSS WCHAN    "
              "        ADDR S NAME\n"
              "u:r:init:s0                    root             1     0 10943404 11568 "
              "do_epoll_wait       0 S init\n"
              "u:r:mediacodec:s0              mediacodec    1234     1 1234567 23456 "
              "binder_ioctl_write_read 0 S media.codec\n"
              "u:r:untrusted_app:s0:c512,c768 u0_a123       5678   900 2345678 34567 "
              "do_epoll_wait       0 S com.example.player remote\n");
  // The first line holds no denial and is passed over, so two records are expected from three
  // lines. They come in logcat and dmesg form.
  tree_.write("SELINUX/avc",
              "--------- beginning of main\n"
              "12-30 10:00:00.123  1234  1234 W media.codec: type=1400 audit(0.0:42): avc: denied "
              "{ read } for name=\"dump\" dev=\"proc\" ino=4026532 scontext=u:r:mediacodec:s0 "
              "tcontext=u:object_r:vendor_proc_ppm:s0 tclass=file permissive=0\r\n"
              "[  123.4] type=1400 audit(1767088800.1:45): avc:  denied  { open } for  pid=1 "
              "name=\"online\" scontext=u:r:shell:s0 tcontext=u:object_r:sysfs:s0 tclass=file "
              "permissive=1\n");
  // The label stands before the tab and the path after it. The line without a tab is skipped and
  // does not spoil the lines that follow.
  tree_.write("SELINUX/labels",
              "u:object_r:proc_cpuinfo:s0\t/proc/cpuinfo\n"
              "u:object_r:vendor_proc_ppm:s0\t/proc/ppm/dump\r\n"
              "a line without a tab\n"
              "u:object_r:sysfs_devices_system_cpu:s0\t"
              "/sys/devices/system/cpu/cpu0/cpufreq/affected_cpus\n");
  const std::optional<SelinuxFacts> facts = readSelinuxFacts(tree_.root());
  ASSERT_TRUE(facts);
  // value_or lets a missing value fail as a readable mismatch, with no empty optional
  // dereferenced.
  EXPECT_EQ("Enforcing", facts->mode.value_or("(none)"));
  EXPECT_EQ("u:r:shell:s0", facts->adb_context.value_or("(none)"));
  EXPECT_EQ("absent", facts->policy);
  ASSERT_TRUE(facts->processes);
  // Pairs of context and name, in the order of the file. The outer parentheses keep the commas
  // inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                {"u:r:init:s0", "init"},
                {"u:r:mediacodec:s0", "media.codec"},
                {"u:r:untrusted_app:s0:c512,c768", "com.example.player remote"}}),
            *facts->processes);
  // Stops the test before the indexing below if fewer records were read.
  ASSERT_EQ(2u, facts->avc.size());
  EXPECT_EQ("dump", facts->avc[0].name);
  EXPECT_FALSE(facts->avc[0].permissive);
  EXPECT_EQ("u:r:shell:s0", facts->avc[1].scontext);
  EXPECT_TRUE(facts->avc[1].permissive);
  // The map is keyed by path, the reverse of the order in the file, so that a label can be looked
  // up for a path.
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
  // Without the file, processes is an empty optional: nothing is known about what was running.
  EXPECT_FALSE(facts->processes);
  // With a header alone the list is known and empty, so the optional holds a vector without
  // elements.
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

// The line ending is stripped in either form. From the full output of id just the value of
// context= is kept, without the uid and the groups. An empty file gives nullopt and not an empty
// context.
const AdbContextCase kAdbContextCases[] = {
    {"ContextAlone", "u:r:shell:s0\n", "u:r:shell:s0"},
    {"ContextAloneCrLf", "u:r:shell:s0\r\n", "u:r:shell:s0"},
    {"IdsWholeOutput",
     "uid=2000(shell) gid=2000(shell) groups=2000(shell),1004(input),1007(log) "
     "context=u:r:shell:s0\n",
     "u:r:shell:s0"},
    {"Empty", "", std::nullopt},
};

// The parameter comes through WithParamInterface because SelinuxFactsTest already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class SelinuxAdbContext : public SelinuxFactsTest,
                          public ::testing::WithParamInterface<AdbContextCase> {};

TEST_P(SelinuxAdbContext, IsTheContextOnly) {
  // Makes sure that there are facts even when the context file is empty, so the Empty case can
  // tell a missing context from missing facts.
  tree_.write("SELINUX/enforce", "Enforcing\n");
  tree_.write("SELINUX/context", GetParam().text);
  const std::optional<SelinuxFacts> facts = readSelinuxFacts(tree_.root());
  ASSERT_TRUE(facts);
  EXPECT_EQ(GetParam().want, facts->adb_context);
}

INSTANTIATE_TEST_SUITE_P(SelinuxCases, SelinuxAdbContext, ::testing::ValuesIn(kAdbContextCases),
                         [](const auto& c) { return std::string(c.param.name); });

// What CAPTURE says of the policy, whether the file is really in the tree, and the status that
// must result.
struct PolicyStatusCase {
  const char* name;
  const char* listed;  // the policy's status in CAPTURE, or none
  bool inTree;
  const char* want;
};

// The tree is decisive: a file there means captured, and a listing as copied without the file
// means absent. The listed status matters when the file is not there, where permission denied
// gives unreadable, so a policy that was refused is told from one that did not exist.
const PolicyStatusCase kPolicyStatusCases[] = {
    {"Copied", "copied", true, "captured"},
    {"ListedCopiedButNotInTheTree", "copied", false, "absent"},
    {"PermissionDenied", "permission denied", false, "unreadable"},
    {"Missing", "missing", false, "absent"},
    // A policy in the tree is used whatever CAPTURE says of it.
    {"NotListed", nullptr, true, "captured"},
    {"ListedPermissionDeniedButCopiedInByHand", "permission denied", true, "captured"},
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
  // Captured and unreadable both count as facts, so the result is empty exactly when the expected
  // status is absent.
  ASSERT_EQ(std::string(c.want) != "absent", facts.has_value());
  if (facts) {
    EXPECT_EQ(c.want, facts->policy);
  }
  // With a mode in the tree there are facts in every case, so now absent can be compared as a
  // status too.
  tree_.write("SELINUX/enforce", "Enforcing\n");
  const std::optional<SelinuxFacts> withMode = readSelinuxFacts(tree_.root());
  ASSERT_TRUE(withMode);
  EXPECT_EQ(c.want, withMode->policy);
}

INSTANTIATE_TEST_SUITE_P(SelinuxCases, SelinuxPolicyStatus, ::testing::ValuesIn(kPolicyStatusCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(SelinuxFactsTest, ReadsTheCapturedPolicyPastTheFileCap) {
  std::string why;
  // Before the policy is written the read must fail and give a reason.
  EXPECT_FALSE(readPolicy(tree_.root(), why));
  EXPECT_NE("", why);
  // libsepol ignores what follows the policy, so padding makes a policy larger than the cap.
  std::string bytes = fileBytes(OAL_TEST_SELINUX_POLICY);
  // The result is 4096 bytes over kFileCap, so a reader that kept to the cap would not see the
  // whole file. This expects the test policy itself to be smaller than that; otherwise resize
  // would cut it.
  bytes.resize(kFileCap + 4096, '\0');
  tree_.write("sys/fs/selinux/policy", bytes);
  const std::optional<Policy> policy = readPolicy(tree_.root(), why);
  ASSERT_TRUE(policy) << why;
  // An actual answer shows that the policy was read intact, beyond the load having succeeded.
  EXPECT_EQ(true, policy->mayOpenAndRead("hal_power_default", "vendor_proc_ppm").allowed);
}

}  // namespace
