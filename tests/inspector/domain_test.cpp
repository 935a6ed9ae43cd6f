// SPDX-License-Identifier: Apache-2.0
#include "selinux/domain.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "print/words.h"
#include "support/kernel_tree.h"

namespace {

// The test policy with MLS (tests/inspector/selinux/policy.conf.in): every domain may read
// vendor_configs_file and search its folders, mediacodec may not read shell_data_file, and
// vendor_file is no type of it.
const Policy& basePolicy() {
  // A local static loads the policy once, at the first call, and keeps it until the program ends,
  // so tests may hold references and pointers to it. If loading throws, the static stays unset and
  // the next call tries again.
  static const Policy policy = [] {
    // Opened as binary because a compiled policy is not text. A stream that fails to open throws
    // nothing here; it just leaves bytes empty.
    std::ifstream in(OAL_TEST_SELINUX_POLICY, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string why;
    std::optional<Policy> loaded = Policy::load(bytes, why);
    if (!loaded) throw std::runtime_error("the test policy does not load: " + why);
    // Without the move the policy would be copied, since *loaded is not a plain local that the
    // return would move by itself.
    return std::move(*loaded);
  }();
  return policy;
}

// The three labels stand for the three answers a policy can give mediacodec: configs may be read,
// shell data may not, and vendor_file has no answer because the policy lacks the type.
constexpr char kConfigs[] = "u:object_r:vendor_configs_file:s0";
constexpr char kVendor[] = "u:object_r:vendor_file:s0";
constexpr char kShellData[] = "u:object_r:shell_data_file:s0";

// The answer has three states: true, false, and nothing where the policy or the capture cannot
// tell. In the cases below a rule comes with false alone, and a reason comes where there is no
// answer.
struct FolderCase {
  const char* name;
  std::map<std::string, std::string> labels;  // device path -> label, as capture took them
  const char* dir;
  std::optional<std::string> label;
  std::optional<bool> allowed;
  std::optional<std::string> allow;
  const char* reason;  // "" for none
};

// The nearest label wins. In the first case the folder's own shell_data_file is used although both
// parents are labelled too, so reading is refused and a rule is offered; in the second the folder
// has no label and /vendor/etc's is taken, which is allowed.
const FolderCase kFolderCases[] = {
    {"TheFolderItself",
     {{"/vendor/etc/oal-cpuinfo", kShellData}, {"/vendor/etc", kConfigs}, {"/vendor", kVendor}},
     "/vendor/etc/oal-cpuinfo",
     kShellData,
     false,
     "allow mediacodec shell_data_file:file { open read };",
     ""},
    {"ItsParentWhereThePhoneLacksIt",
     {{"/vendor/etc", kConfigs}, {"/vendor", kVendor}},
     "/vendor/etc/oal-cpuinfo",
     kConfigs,
     true,
     std::nullopt,
     ""},
    // /vendor's own label is not what a folder made below /vendor/etc gets.
    {"VendorConfigsBelowAMissingEtc",
     {{"/vendor", kVendor}},
     "/vendor/etc/oal-cpuinfo",
     kConfigs,
     true,
     std::nullopt,
     ""},
    {"ATypeThePolicyLacks",
     {{"/vendor/etc/oal-cpuinfo", kVendor}},
     "/vendor/etc/oal-cpuinfo",
     kVendor,
     std::nullopt,
     std::nullopt,
     "the policy has no type vendor_file"},
    {"AFolderCaptureDidNotLabel",
     {{"/vendor/etc", kConfigs}},
     "/odm/etc/oal-cpuinfo",
     std::nullopt,
     std::nullopt,
     std::nullopt,
     "capture labels only /vendor/etc/oal-cpuinfo and its parents, not /odm/etc/oal-cpuinfo"},
    {"ACaptureWithoutTheFolders",
     {{"/proc/cpuinfo", "u:object_r:proc_cpuinfo:s0"}},
     "/vendor/etc/oal-cpuinfo",
     std::nullopt,
     std::nullopt,
     std::nullopt,
     "the capture holds no label of /vendor/etc/oal-cpuinfo or its parents"},
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class DomainKitFolder : public ::testing::TestWithParam<FolderCase> {};

// One label goes through kitFolderAccess into the label, the answer, the rule and the reason, and
// each is compared, so a right answer with a wrong explanation fails too.
TEST_P(DomainKitFolder, LabelAndAnswer) {
  const FolderCase& c = GetParam();
  SelinuxFacts facts;
  facts.labels = c.labels;
  const KitFolder k = kitFolderAccess(facts, basePolicy(), "mediacodec", c.dir);
  EXPECT_EQ("mediacodec", k.domain);
  EXPECT_EQ(c.dir, k.dir);
  EXPECT_EQ(c.label, k.label);
  EXPECT_EQ(c.allowed, k.allowed);
  EXPECT_EQ(c.allow, k.allow);
  // The table's "" becomes an empty optional, so a reason that is present but blank does not pass
  // for no reason.
  EXPECT_EQ(std::string(c.reason).empty() ? std::nullopt : std::optional<std::string>(c.reason),
            k.reason);
  // label_from must be filled exactly when there is a label, so a label never comes without its
  // origin, nor an origin without a label.
  EXPECT_EQ(c.label.has_value(), !k.label_from.empty()) << k.label_from;
}

INSTANTIATE_TEST_SUITE_P(DomainCases, DomainKitFolder, ::testing::ValuesIn(kFolderCases),
                         [](const auto& c) { return std::string(c.param.name); });

// Only a label the policy refuses fails for the domain; one it cannot answer for opens as for adb.
TEST(DomainRefusedTest, RefusesOnlyWhatThePolicyRefuses) {
  // One path for each answer: configs is readable, shell data is refused, vendor_file is unknown.
  // Just the second may come back; counting the third would make a gap in the policy look like a
  // denial.
  SelinuxFacts facts;
  facts.labels = {
      {"/proc/cpuinfo", kConfigs}, {"/proc/ppm/a", kShellData}, {"/proc/ppm/b", kVendor}};
  EXPECT_EQ(std::set<std::string>{"/proc/ppm/a"}, refusedTo(facts, basePolicy(), "mediacodec"));
}

// The error is an errno value, 0 for a file that opened. The allowed field is what the policy
// says, kept apart from what happened, and is empty where it cannot tell.
FileFact fileFact(const char* path, bool opened, int error, std::optional<bool> allowed) {
  FileFact f;
  f.path = path;
  f.opened = opened;
  f.error = error;
  f.allowed = allowed;
  return f;
}

// Both expected lists are vectors, so their order is compared as well as their paths.
struct RunCase {
  const char* name;
  std::vector<FileFact> run;  // as the domain's run opened them
  std::vector<FileFact> adb;  // as adb's run opened them
  std::vector<std::string> uncertain;
  std::vector<std::string> refused;
};

// The refused list needs a difference between the runs: /a fails with EACCES for the domain but
// opens for adb. Uncertain files are /b, which opened with no answer from the policy, and /c,
// which is allowed yet failed with EACCES. /d has no answer either, but ENOENT means there is no
// file to be unsure of.
const RunCase kRunCases[] = {
    {"ARefusedFileAdbOpened",
     {fileFact("/a", false, EACCES, false)},
     {fileFact("/a", true, 0, false)},
     {},
     {"/a"}},
    // Neither run reads it, so it changes nothing between them.
    {"ARefusedFileAdbCouldNotRead",
     {fileFact("/a", false, EACCES, false)},
     {fileFact("/a", false, EACCES, false)},
     {},
     {}},
    {"AFileThePolicyCannotTell",
     {fileFact("/b", true, 0, std::nullopt)},
     {fileFact("/b", true, 0, std::nullopt)},
     {"/b"},
     {}},
    {"AnAllowedFileAdbCouldNotRead",
     {fileFact("/c", false, EACCES, true)},
     {fileFact("/c", false, EACCES, true)},
     {"/c"},
     {}},
    {"AFileThePhoneLacks",
     {fileFact("/d", false, ENOENT, std::nullopt)},
     {fileFact("/d", false, ENOENT, std::nullopt)},
     {},
     {}},
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class DomainRunFiles : public ::testing::TestWithParam<RunCase> {};

TEST_P(DomainRunFiles, UncertainAndRefused) {
  const RunCase& c = GetParam();
  Report run;
  run.files = c.run;
  Report adb;
  adb.files = c.adb;
  // Both reports have the same type, so the compiler would not catch a swap: the domain's run goes
  // first and adb's second.
  const DomainRun out = domainRun("mediacodec", run, adb);
  EXPECT_EQ(c.uncertain, out.uncertain);
  EXPECT_EQ(c.refused, out.refused);
}

INSTANTIATE_TEST_SUITE_P(DomainCases, DomainRunFiles, ::testing::ValuesIn(kRunCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace

namespace {

// A denial gives just the last part of a path, such as name="nr_clusters", so these full paths are
// matched to it by their file name.
constexpr char kDump0[] = "/proc/ppm/dump_cluster_0_dvfs_table";
constexpr char kNrClusters[] = "/sys/devices/system/cpu/cputopo/nr_clusters";

// The advice and the note are independent: a case may expect either, both or neither.
struct AvcCase {
  const char* name;
  std::map<std::string, std::string> labels;  // device path -> label, as capture took them
  const char* line;
  bool withPolicy;
  std::optional<bool> broad;
  const char* advice;  // "" for none
  const char* note;    // "" for none
};

// Advice is worked out from the file's folder. For /sys/devices/system/cpu/cputopo/nr_clusters the
// type is vendor_sysfs_ plus the folder with underscores, while the genfscon path drops the /sys
// mount: /devices/system/cpu/cputopo. In the same way /proc/ppm gives vendor_proc_ppm and /ppm.
// Several permissions are put in braces, a single one stands bare. Advice is given for a broad
// label on a file; the dir case is broad too but expects none.
const AvcCase kAvcCases[] = {
    {"BroadSysfsRoot",
     {{kNrClusters, "u:object_r:sysfs:s0"}},
     "avc: denied { open read } for name=\"nr_clusters\" scontext=u:r:hal_camera_default:s0 "
     "tcontext=u:object_r:sysfs:s0 tclass=file permissive=0",
     true,
     true,
     "type vendor_sysfs_devices_system_cpu_cputopo, fs_type, sysfs_type;\n"
     "genfscon sysfs /devices/system/cpu/cputopo "
     "u:object_r:vendor_sysfs_devices_system_cpu_cputopo:s0\n"
     "allow hal_camera_default vendor_sysfs_devices_system_cpu_cputopo:file { open read };",
     ""},
    {"BroadProcRoot",
     {{kDump0, "u:object_r:proc:s0"}},
     "avc: denied { read } for name=\"dump_cluster_0_dvfs_table\" scontext=u:r:mediacodec:s0 "
     "tcontext=u:object_r:proc:s0 tclass=file permissive=0",
     true,
     true,
     "type vendor_proc_ppm, fs_type, proc_type;\ngenfscon proc /ppm u:object_r:vendor_proc_ppm:s0\n"
     "allow mediacodec vendor_proc_ppm:file read;",
     ""},
    {"NarrowType",
     {{kDump0, "u:object_r:vendor_proc_ppm:s0"}},
     "avc: denied { read } for name=\"dump_cluster_0_dvfs_table\" scontext=u:r:mediacodec:s0 "
     "tcontext=u:object_r:vendor_proc_ppm:s0 tclass=file permissive=0",
     true,
     false,
     "",
     ""},
    // The library's own path of that name is the file the fix is for.
    {"ANameTheCaptureLacks",
     {{kDump0, "u:object_r:vendor_proc_ppm:s0"}},
     "avc: denied { read } for name=\"cpus_per_cluster\" scontext=u:r:mediacodec:s0 "
     "tcontext=u:object_r:sysfs:s0 tclass=file permissive=1",
     true,
     true,
     "type vendor_sysfs_devices_system_cpu_cputopo, fs_type, sysfs_type;\n"
     "genfscon sysfs /devices/system/cpu/cputopo "
     "u:object_r:vendor_sysfs_devices_system_cpu_cputopo:s0\n"
     "allow mediacodec vendor_sysfs_devices_system_cpu_cputopo:file read;",
     "the capture holds no labelled file named cpus_per_cluster, so which file was denied cannot "
     "be told"},
    {"ALabelThatDiffers",
     {{kDump0, "u:object_r:vendor_proc_ppm:s0"}},
     "avc: denied { read } for name=\"dump_cluster_0_dvfs_table\" scontext=u:r:mediacodec:s0 "
     "tcontext=u:object_r:proc_cpuinfo:s0 tclass=file permissive=0",
     true,
     false,
     "",
     "the capture labels /proc/ppm/dump_cluster_0_dvfs_table u:object_r:vendor_proc_ppm:s0, not "
     "proc_cpuinfo: the denial may be of another file of that name"},
    {"ABroadRuleOnAFolder",
     {{kNrClusters, "u:object_r:sysfs:s0"}},
     "avc: denied { search } for name=\"nr_clusters\" scontext=u:r:mediacodec:s0 "
     "tcontext=u:object_r:sysfs:s0 tclass=dir permissive=0",
     true,
     true,
     "",
     ""},
    // Without a policy the breadth cannot be told; the note needs only the labels.
    {"WithoutAPolicy",
     {{kDump0, "u:object_r:vendor_proc_ppm:s0"}},
     "avc: denied { read } for name=\"dump_cluster_0_dvfs_table\" scontext=u:r:mediacodec:s0 "
     "tcontext=u:object_r:proc:s0 tclass=file permissive=0",
     false,
     std::nullopt,
     "",
     "the capture labels /proc/ppm/dump_cluster_0_dvfs_table u:object_r:vendor_proc_ppm:s0, not "
     "proc: the denial may be of another file of that name"},
};

void PrintTo(const AvcCase& c, std::ostream* os) { *os << c.name; }

class DomainAvc : public ::testing::TestWithParam<AvcCase> {};

// The first case's denial comes from hal_camera_default although mediacodec is the domain passed
// in, so the expected advice shows that the rule names the denial's own domain.
TEST_P(DomainAvc, JudgesTheDenialsRuleAndTheCapturesLabel) {
  const AvcCase& c = GetParam();
  SelinuxFacts facts;
  facts.labels = c.labels;
  const std::optional<AvcDenial> denial = parseAvc(c.line);
  ASSERT_TRUE(denial);
  // A denial of a name that is none of the library's is left out.
  AvcDenial other = *denial;
  // The copy differs in its name alone, so nothing but the name can be why it is left out.
  other.name = "not_the_librarys";
  // The foreign denial is placed first, so code that merely kept the first entry would fail the
  // name check below.
  facts.avc = {other, *denial};
  Report report;
  // A null policy stands for a capture without one; breadth is then expected to be empty rather
  // than false.
  addDomainView(report, facts, c.withPolicy ? &basePolicy() : nullptr,
                std::optional<std::string>("mediacodec"), "/nonexistent-tree");
  // Asserted, not just expected, because the next line indexes the first entry.
  ASSERT_EQ(1u, report.avc.size());
  const AvcFact& a = report.avc[0];
  EXPECT_EQ(denial->name, a.denial.name);
  // The plain rule is expected in every case, broad or not, and is built here from the parsed
  // denial instead of being written out in the table.
  EXPECT_EQ(allowRule(denial->scontext, denial->tcontext, denial->tclass, denial->perms), a.allow);
  EXPECT_EQ(c.broad, a.allow_broad);
  EXPECT_EQ(c.advice, a.label_advice);
  EXPECT_EQ(c.note, avcNoteWords(a));
}

INSTANTIATE_TEST_SUITE_P(DomainCases, DomainAvc, ::testing::ValuesIn(kAvcCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace

namespace {

// Each folder of the install path as the domain must search it, from the top down: the
// captured label, /vendor/etc's where the phone gave none, and the install folder's own.
struct SearchCase {
  const char* name;
  std::map<std::string, std::string> labels;
  // Per folder from /vendor down: its label, the answer, the rule.
  std::vector<KitFolder::Search> searches;
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }
// Each folder is judged by itself: in the last case /vendor has no answer, yet the two folders
// below it still get theirs. Where the phone gave no label for /vendor/etc or the install folder,
// configs is expected. The refused folder asks for dir search, not the file open and read that
// DomainKitFolder expects for the same label.
const SearchCase kSearchCases[] = {
    {"EveryFolderConfigs",
     {{"/vendor", kConfigs}, {"/vendor/etc", kConfigs}},
     {{"/vendor", kConfigs, true, "", ""},
      {"/vendor/etc", kConfigs, true, "", ""},
      {"/vendor/etc/oal-cpuinfo", kConfigs, true, "", ""}}},
    {"AFolderTheDomainMayNotSearch",
     {{"/vendor/etc/oal-cpuinfo", kShellData}, {"/vendor/etc", kConfigs}, {"/vendor", kConfigs}},
     {{"/vendor", kConfigs, true, "", ""},
      {"/vendor/etc", kConfigs, true, "", ""},
      {"/vendor/etc/oal-cpuinfo", kShellData, false, "allow mediacodec shell_data_file:dir search;",
       ""}}},
    {"ALabelThePolicyLacksAndOneNotCaptured",
     {{"/vendor", kVendor}},
     {{"/vendor", kVendor, std::nullopt, "", "the policy has no type vendor_file"},
      {"/vendor/etc", kConfigs, true, "", ""},
      {"/vendor/etc/oal-cpuinfo", kConfigs, true, "", ""}}},
};
class DomainKitSearch : public ::testing::TestWithParam<SearchCase> {};
// Uses the same call as DomainKitFolder but looks at the searches, one for each folder on the
// path.
TEST_P(DomainKitSearch, AsksEachFolderOfThePath) {
  SelinuxFacts facts;
  facts.labels = GetParam().labels;
  const KitFolder k = kitFolderAccess(facts, basePolicy(), "mediacodec", "/vendor/etc/oal-cpuinfo");
  // The sizes must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(GetParam().searches.size(), k.searches.size());
  // Entries are compared by position, so the order from /vendor down is part of what is checked.
  // The folder is printed with a failure because the loop covers several.
  for (size_t i = 0; i < k.searches.size(); ++i) {
    const KitFolder::Search& want = GetParam().searches[i];
    const KitFolder::Search& got = k.searches[i];
    EXPECT_EQ(want.folder, got.folder);
    EXPECT_EQ(want.label, got.label) << got.folder;
    EXPECT_EQ(want.allowed, got.allowed) << got.folder;
    EXPECT_EQ(want.allow, got.allow) << got.folder;
    EXPECT_EQ(want.reason, got.reason) << got.folder;
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, DomainKitSearch, ::testing::ValuesIn(kSearchCases),
                         [](const auto& c) { return std::string(c.param.name); });

// An empty optional means that no labels file exists, which differs from a file with nothing in
// it, both before and after the call.
struct AddedCase {
  const char* name;
  std::optional<std::string> before;  // the overlay's SELINUX/labels; nothing for none
  std::vector<std::string> added;
  std::optional<std::string> after;  // nothing: no file is written
};

void PrintTo(const AddedCase& c, std::ostream* os) { *os << c.name; }

// The form of a line in SELINUX/labels: the label, a tab, the device path and a newline.
const char kOnlineLine[] =
    "u:object_r:sysfs_devices_system_cpu:s0\t/sys/devices/system/cpu/online\n";

// In the first case, online is already listed and is not added again, nr_clusters gets sysfs, the
// /vendor path is skipped and /proc/cpuinfo gets proc_cpuinfo. New lines follow the old ones in
// the order the paths were given. With nothing to label, no empty file may be made.
const AddedCase kAddedCases[] = {
    // The device's file keeps the phone's label; a path outside /proc and /sys gets none.
    {"TheGenfsLabelOfWhatTheDeviceLacks",
     std::string(kOnlineLine),
     {"/sys/devices/system/cpu/online", "/sys/devices/system/cpu/cputopo/nr_clusters",
      "/vendor/etc/oal-cpuinfo/cputopo", "/proc/cpuinfo"},
     std::string(kOnlineLine) + "u:object_r:sysfs:s0\t/sys/devices/system/cpu/cputopo/nr_clusters\n"
                                "u:object_r:proc_cpuinfo:s0\t/proc/cpuinfo\n"},
    {"AFileOfItsOwn",
     std::nullopt,
     {"/sys/devices/system/cpu/cputopo/nr_clusters"},
     "u:object_r:sysfs:s0\t/sys/devices/system/cpu/cputopo/nr_clusters\n"},
    {"NothingToLabel", std::nullopt, {"/vendor/etc/oal-cpuinfo/cputopo"}, std::nullopt},
    {"OnlyLabelledFiles",
     std::string(kOnlineLine),
     {"/sys/devices/system/cpu/online"},
     std::string(kOnlineLine)},
};

// The fixture supplies tree_ and is already a gtest Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class DomainLabelAdded : public KernelTreeTest, public ::testing::WithParamInterface<AddedCase> {};

TEST_P(DomainLabelAdded, InTheOverlaysLabels) {
  const AddedCase& c = GetParam();
  if (c.before) tree_.write("SELINUX/labels", *c.before);
  // Success is expected even where there is nothing to label and no file is written.
  ASSERT_TRUE(labelAddedFiles(tree_.root(), c.added, basePolicy()));
  std::ifstream in(tree_.root() + "/SELINUX/labels", std::ios::binary);
  // A file that cannot be opened is read as nothing, which lets NothingToLabel tell a missing file
  // from an empty one.
  const std::optional<std::string> after =
      in ? std::optional<std::string>(
               std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()})
         : std::nullopt;
  EXPECT_EQ(c.after, after);
}

// gtest builds test names from these case names, so they must be unique within a suite and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(DomainCases, DomainLabelAdded, ::testing::ValuesIn(kAddedCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
