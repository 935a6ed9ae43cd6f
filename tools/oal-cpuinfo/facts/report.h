// SPDX-License-Identifier: Apache-2.0
// What the inspector learns about one device, as typed facts: the library's result and record,
// each file it opened and what it took, the failure by cause, what every CPU is, and what the
// kernel says itself. The words live apart (words.h), and text and JSON print the same facts.
#ifndef TOOLS_OAL_CPUINFO_FACTS_REPORT_H_
#define TOOLS_OAL_CPUINFO_FACTS_REPORT_H_

#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_list.h"
#include "facts/events.h"
#include "jpeg_oal.h"
#include "selinux/selinux.h"

enum class Stage { kTopology, kOperatingPoints, kCapacity };

// Why a stage failed; each has a stable spelling in the JSON (causeCode).
enum class Cause {
  kFileMissing,                  // ENOENT, ENOTDIR
  kFileDenied,                   // EACCES, EPERM
  kFileError,                    // any other open error
  kNullEntry,                    // the table entry names no file
  kClusterCountOutOfRange,       // nr_clusters outside 1..4
  kTooManyClustersForBigLittle,  // big.LITTLE, no per-cluster mask file, a third cluster
  kFirstCpuNotAffected,          // the first CPU is missing from its own affected_cpus
  kNoCpuInTables,                // no CPU among 0..15, so the per-CPU tables name no file
  kNoCoreModel,                  // no CPU of the cluster gives a model
};

// The cause of a failed open.
Cause causeOfErrno(int error);

// What the library took from one file, for the words.
struct Took {
  enum class Kind {
    kNothing,  // opened, nothing read that counts
    kNotOpened,
    kFolder,
    kFlag,      // value: is_big_little
    kCount,     // value: nr_clusters
    kMasks,     // masks: per-cluster masks, from cluster 0
    kMask,      // cluster, masks[0]
    kValues,    // cluster, count, first, last
    kAffected,  // cpu, listed, among
    kLookup,    // cpu, model (-1: none), tree_decides
  } kind = Kind::kNothing;
  int32_t value = 0;
  int32_t cluster = 0;
  std::vector<uint32_t> masks;
  int32_t count = 0, first = 0, last = 0;
  bool fallback = false;  // a dump that cannot be opened: every cluster read again from cpufreq
  int32_t cpu = 0;
  std::vector<int64_t> listed;  // the values the library converted, in order
  bool converted_all = true;    // the list ended at its end, not at text that is not a number
  bool among = false;
  int32_t model = -1;
  bool tree_decides = false;
};

// One fopen of the library's, in the order it made them. Paths are device paths.
struct FileFact {
  Stage stage = Stage::kTopology;
  Entry entry;
  std::string path;
  bool opened = false;
  int error = 0;           // errno of a failed open
  bool directory = false;  // opened, but a folder: every read fails
  Took took;
  // From a capture's SELinux facts: the file's label on the phone, and, asked of the policy for
  // a domain, whether that domain may open and read it (null when the policy cannot answer,
  // with the reason), the rule that would let it, whether that rule is on a filesystem root's
  // type (null with no rule) and then the narrow fix.
  std::optional<std::string> label;
  std::optional<bool> allowed;
  std::string allowed_reason;
  std::string allow;
  std::optional<bool> allow_broad;
  std::string label_advice;
  bool added = false;  // a file that a plan's overlay added (listed in its OVERLAY)
};

// The fact of one open event of a stage's; what it took is filled in by the stage.
FileFact openFact(Stage stage, const Event& open);

struct Failure {
  Stage stage = Stage::kTopology;
  Cause cause = Cause::kFileMissing;
  int error = 0;  // errno of the deciding open, 0 for none
  Entry entry;    // the deciding table entry, where there is one
  std::optional<std::string> path;
  std::optional<int32_t> cluster;
  // Details the words use.
  bool no_cputopo = false;  // the cputopo folder itself does not exist
  bool count_converted = false;
  int32_t count = 0;  // nr_clusters as it stood
  int32_t cpu = -1;   // the cluster's first CPU
  uint32_t mask = 0;  // the cluster's mask
  std::vector<int64_t> listed;
  bool converted_all = true;
  std::vector<int32_t> offline_cpus;  // the failing cluster's CPUs that online lacks
  std::optional<std::string> online;  // the kernel's online list, as it stands
};

enum class CpuinfoFact { kUnreadable, kNoProcessorLine, kNoPartLine, kPartWithoutNumber, kPart };
enum class TreeFact { kNotConsulted, kOutOfRange, kNullEntry, kError, kNoNumber, kNumber };

struct CpuFacts {
  int32_t cpu = 0;
  CpuinfoFact cpuinfo = CpuinfoFact::kUnreadable;
  int cpuinfo_error = 0;                // errno when /proc/cpuinfo could not be opened
  bool cpuinfo_folder = false;          // it opened, but as a folder
  std::optional<uint32_t> part;         // what the library converted
  std::optional<uint32_t> implementer;  // from the block's line, as the library scanned it
  std::string part_name;                // from the display table, "" when not listed
  TreeFact device_tree = TreeFact::kNotConsulted;
  int tree_error = 0;                     // errno of the device-tree open
  std::string compatible;                 // the first string of the device-tree file, display
  int32_t model = -1;                     // what getProcessor gives
  std::optional<std::string> model_from;  // "cpuinfo" or "device-tree"
};

struct KernelCpu {
  int32_t cpu = 0;
  std::optional<std::string> related_cpus;
  std::optional<int64_t> cpu_capacity;
  std::optional<int64_t> cpuinfo_max_freq;
};

// Where the kernel's own files and the library's result differ.
struct Disagreement {
  // kClass: two clusters ranked against the published classes of their cores.
  enum class Kind { kPolicyNotCluster, kClusterNoPolicy, kRank, kClass } kind = Kind::kRank;
  uint32_t mask = 0;  // the policy's or the cluster's CPUs
  int32_t cluster = 0;
  int32_t a = 0, b = 0;  // kRank: two clusters
  int32_t rank_a = 0, rank_b = 0;
  std::string file;  // "cpu_capacity" or "cpuinfo_max_freq"
  int64_t kernel_a = 0, kernel_b = 0;
  std::string core_a, core_b, class_a, class_b;  // kClass
};

// How far the record's ranks can be trusted: two clusters that share a rank, or that only
// their first listed frequency tells apart, the lowest where the lists run from it.
struct RankNote {
  enum class Kind { kTie, kFirstFrequency } kind = Kind::kTie;
  int32_t a = 0, b = 0;
  int32_t rank = 0;           // kTie
  bool lowest_first = false;  // kFirstFrequency: the lists run lowest first
};

// The kernel's own view, from files the library does not read.
struct KernelView {
  std::optional<std::string> possible, present, online;
  std::vector<KernelCpu> cpus;
  std::vector<Disagreement> disagreements;
  bool capacity_flat = false;         // cpu_capacity is the same on every CPU: it orders nothing
  bool one_topology_cluster = false;  // the clusters come from the cpufreq policies alone
  std::vector<RankNote> rank_notes;
};

// What a phone says it is, from a capture; each is absent when the phone gave nothing. The
// values are the phone's own bytes: printers escape them.
struct DeviceIdentity {
  std::optional<std::string> model, device, fingerprint, platform, hardware, soc_manufacturer,
      soc_model, abilist, kernel;
};

// One identity value: its key in CAPTURE and the JSON, and the property getprop gives it from
// (null: uname -r).
struct IdentityField {
  const char* key;
  const char* property;
  std::optional<std::string> DeviceIdentity::*value;
};

// In the JSON's order.
inline constexpr IdentityField kIdentityFields[] = {
    {"model", "ro.product.model", &DeviceIdentity::model},
    {"device", "ro.product.device", &DeviceIdentity::device},
    {"fingerprint", "ro.build.fingerprint", &DeviceIdentity::fingerprint},
    {"platform", "ro.board.platform", &DeviceIdentity::platform},
    {"hardware", "ro.hardware", &DeviceIdentity::hardware},
    {"soc_manufacturer", "ro.soc.manufacturer", &DeviceIdentity::soc_manufacturer},
    {"soc_model", "ro.soc.model", &DeviceIdentity::soc_model},
    {"abilist", "ro.product.cpu.abilist", &DeviceIdentity::abilist},
    {"kernel", nullptr, &DeviceIdentity::kernel},
};

// Whether the phone runs arm64 code, which the library and its kit are: from the ABI list when
// the capture has one, else from /proc/cpuinfo's architecture lines; ok is null when neither
// tells.
struct Arm64Fact {
  std::optional<bool> ok;
  enum class From { kNone, kAbilist, kCpuinfo } from = From::kNone;
  std::string seen;  // the ABI list, or the architectures /proc/cpuinfo names ("7")
};

// A captured denial of one of the library's names, as the capture and the policy see it: with a
// policy, whether its rule is on a filesystem root's type and then the narrow fix; and a note
// when the capture holds no file of that name, or labels every such file with another type.
enum class AvcNote { kNone, kNoCapturedFile, kLabelDiffers };
struct AvcFact {
  AvcDenial denial;
  std::string allow;
  std::optional<bool> allow_broad;
  std::string label_advice;
  AvcNote note = AvcNote::kNone;
  std::string note_path;  // the captured file of that name, for kLabelDiffers
  std::string note_label;
};

struct Report {
  int32_t result = 0;
  VCodecCPUInfo record{};
  std::optional<Failure> failure;
  std::vector<FileFact> files;
  std::vector<CpuFacts> cpus;
  KernelView kernel;
  std::optional<CaptureList> capture;  // the list of a captured tree
  DeviceIdentity device;               // from the capture
  Arm64Fact arm64;
  std::optional<SelinuxFacts> selinux;    // a capture's SELinux facts
  std::optional<std::string> domain;      // the domain the files were asked for
  std::vector<AvcFact> avc;               // the captured denials of the library's names
  bool overlay = false;                   // the tree is a plan's overlay, not a phone
  std::optional<std::string> overlay_of;  // the root its OVERLAY names, when it names one
  bool kit = false;                       // the tree is a kit's folder: it holds kit.json
  // With a domain and a policy: the query as that domain runs it.
  std::shared_ptr<const struct DomainRun> as_domain;
  // The stage-by-stage walk must end as the query itself does; if not, this says how.
  std::optional<std::string> walk_mismatch;
  // explain: the command that would help a failing query.
  std::optional<std::string> next;
};

// The query as a domain runs it: every file the policy refuses the domain fails to open with
// EACCES, and a file whose answer is null opens as it opened for adb.
struct DomainRun {
  std::string domain;
  Report report;
  // The files whose answer is null, and those the domain may read that adb could not copy.
  std::vector<std::string> uncertain;
  std::vector<std::string> refused;  // the files adb's run opened that the domain may not
};

// The name of a query result ("ok", "VCODEC_CPUINFO_ERR_TOPOLOGY", ...).
const char* resultName(int32_t result);

// "0-3,8" for the CPUs of a mask, "none" for an empty one.
std::string cpuList(uint32_t mask);

// The CPUs of a mask, from bit 0.
std::vector<int32_t> cpusOf(uint32_t mask);

// The lowest CPU of a mask, 0 for an empty one, as the library takes it.
int32_t firstCpu(uint32_t mask);

// The number of clusters of the record worth showing: nr_clusters held to 0..4.
int32_t shownClusters(const VCodecCPUInfo& record);

// The meaningful entries of a cluster's row: nr_opps held to 0..32.
int32_t shownOpps(const VCodecCPUInfo& record, int32_t cluster);

#endif  // TOOLS_OAL_CPUINFO_FACTS_REPORT_H_
