// SPDX-License-Identifier: Apache-2.0
// The kit comes from the plan's own facts (its steps' added files and its final report), never
// from a second walk over the tree.
#include "plan/kit.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "facts/kernel.h"
#include "facts/paths.h"
#include "files/cleanup.h"
#include "files/destination.h"
#include "files/folder.h"
#include "files/printable.h"
#include "files/tree.h"
#include "print/json_record.h"
#include "print/words.h"

namespace {

using Json = nlohmann::ordered_json;

// What prebuilt_etc installs to, and the Android.bp property that puts a module there.
struct Partition {
  const char* etc;
  const char* property;  // nullptr: the system partition, the default
};
constexpr Partition kPartitions[] = {{"/vendor/etc", "vendor"},
                                     {"/odm/etc", "device_specific"},
                                     {"/product/etc", "product_specific"},
                                     {"/system_ext/etc", "system_ext_specific"},
                                     {"/system/etc", nullptr}};

// The joined path of every entry must fit the generated C's storage, with its NUL.
constexpr size_t kPathStorage = 256;

// The longest default kit name.
constexpr size_t kMostKitNameBytes = 64;

const Partition* partitionOf(const std::string& dir) {
  for (const Partition& p : kPartitions) {
    const std::string etc = p.etc;
    if (dir.size() > etc.size() + 1 && dir.compare(0, etc.size(), etc) == 0 &&
        dir[etc.size()] == '/') {
      return &p;
    }
  }
  return nullptr;
}

bool plainCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == '+';
}

// "cputopo-nr_clusters" for /sys/devices/system/cpu/cputopo/nr_clusters, "proc-cpuinfo".
std::string moduleSuffix(const std::string& kernelPath) {
  std::string s = shortPath(kernelPath);
  if (!s.empty() && s[0] == '/') s.erase(0, 1);
  for (char& c : s) {
    if (!plainCharacter(c)) c = '-';
  }
  return s;
}

std::string dirName(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A C string literal of text made of plain characters and slashes.
std::string literal(const std::string& text) { return "\"" + text + "\""; }

// Outside text as generated comments and code fences may hold it: each character but letters,
// digits and " ._,:+=@-/" becomes '?', so no line, comment or fence can end early and no "/*"
// can open inside a C comment.
std::string plainText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::string_view(" ._,:+=@-/").find(c) != std::string_view::npos;
    if (!plain) c = '?';
  }
  return out;
}

// Where the kit came from, for the comments of the generated files: the root and a capture's
// source are outside input.
std::string madeFrom(const Kit& kit) {
  std::string out = kit.root.empty() ? "this machine" : plainText(kit.root);
  if (kit.source) {
    out +=
        " (captured from " + plainText(*kit.source) + ", " + plainText(kit.time.value_or("")) + ")";
  }
  return out;
}

// KIT.md's table: each entry, its kernel path, its basis and its reason.
std::string entriesTable(const Kit& kit) {
  std::string md;
  md += "| Entry | Kernel path | Basis | Why |\n|---|---|---|---|\n";
  for (const KitEntry& e : kit.entries) {
    std::string why = e.file.from;
    if (!e.file.assumption.empty()) why += "; assumed: " + e.file.assumption;
    if (e.file.replaces) why += "; stands in for the device's own file";
    // A table cell ends at a bar.
    for (size_t at = why.find('|'); at != std::string::npos; at = why.find('|', at + 2)) {
      why.insert(at, "\\");
    }
    md += "| `" + entryText(e) + "` | " + e.file.path + " | " + e.file.basis + " | " + why + " |\n";
  }
  return md;
}

// KIT.md's sentence on whether the codec's domain may read the installed files.
std::string selinuxLine(const Kit& kit, const std::optional<KitFolder>& folder) {
  const std::string check = "`ls -dZ " + kit.install_dir + "` on the phone";
  if (!folder) {
    return "- The codec's SELinux domain must be allowed to read the installed files: check their "
           "label on the phone (`ls -Z " +
           kit.install_dir + "`) against the domain's rules.\n";
  }
  const std::string label = folder->label ? "`" + *folder->label + "`" : std::string();
  if (!folder->allowed) {
    return "- Whether " + folder->domain +
           " may read the installed files cannot be told: " + folder->reason.value_or("") +
           "; check their label (" + check + ") against the domain's rules.\n";
  }
  if (*folder->allowed) {
    return "- The installed files take the label " + label + " (" + folder->label_from +
           "), which the policy lets " + folder->domain + " open and read; " + check +
           " shows it once the kit is installed.\n";
  }
  return "- The installed files take the label " + label + " (" + folder->label_from +
         "), which the policy does not let " + folder->domain + " open and read: " +
         (folder->allow ? "the vendor's policy needs `" + *folder->allow + "`, or" : "choose") +
         " another `--install-dir`.\n";
}

// A phone's value in markdown: escaped as a terminal shows it, and each character that
// markdown reads as markup taken as itself.
std::string markdownText(const std::string& value) {
  std::string out;
  for (const char c : printable(value)) {
    if (std::string_view("\\`*_[]<>|#~").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The CPU a per-CPU entry is for, or -1 for an entry of the whole topology or of a cluster.
int32_t entryCpu(const KitEntry& e) {
  for (const char* table :
       {"path_scaling_available_frequencies", "path_affected_cpus", "path_cpu_compatible"}) {
    if (e.table == table) return e.index;
  }
  return -1;
}

// The cluster of the final record that holds cpu, or -1.
int32_t clusterOf(const VCodecCPUInfo& record, int32_t cpu) {
  for (int32_t c = 0; c < record.nr_clusters && c < VCODEC_MAX_CLUSTERS; ++c) {
    if (cpu >= 0 && cpu < 32 && (record.cpumask[c] & (1u << cpu)) != 0) return c;
  }
  return -1;
}

std::string clusterWords(const VCodecCPUInfo& record, int32_t c) {
  const std::vector<int32_t> cpus = cpusOf(record.cpumask[c]);
  return "cluster " + std::to_string(c) + " (CPU" + (cpus.size() == 1 ? " " : "s ") +
         cpuList(record.cpumask[c]) + ")";
}

// The cost of an entry of the whole topology, or of a captured copy that is no CPU's.
std::string wholeCost(const KitEntry& e, const VCodecCPUInfo& r) {
  if (e.file.replaces) {
    return "the codec reads the kit's copy of " + e.file.path +
           ", as captured: what the phone's file says later (another kernel, a CPU brought "
           "online) the codec does not see";
  }
  std::string clusters;
  for (int32_t k = 0; k < r.nr_clusters && k < VCODEC_MAX_CLUSTERS; ++k) {
    clusters += (k == 0 ? "" : ", ") + clusterWords(r, k);
  }
  return "the codec sees " + std::to_string(r.nr_clusters) + " clusters, " + clusters +
         "; if those CPUs in truth group otherwise, its threads are spread over the wrong groups";
}

// The cost of an assumed frequency list: the operating points the codec sees for cluster c.
std::string frequencyCost(const VCodecCPUInfo& r, int32_t c, const std::string& rank) {
  const std::string where = clusterWords(r, c);
  const int32_t n = r.nr_opps[c];
  if (n == 0) {
    return where + " has no operating point: the codec can pick no frequency there" +
           (rank.empty() ? "" : ", and ranks it " + rank + " without one");
  }
  return where + " has " + std::to_string(n) + " operating point" + (n == 1 ? "" : "s") +
         " from this list (" + std::to_string(r.opp_table[c][0]) + " to " +
         std::to_string(r.opp_table[c][n - 1]) + " kHz): the codec sees " + std::to_string(n) +
         " frequenc" + (n == 1 ? "y" : "ies") + ", not the real ladder if it differs" +
         (rank.empty() ? "" : ", and ranks it " + rank);
}

// What an assumed entry costs the codec, in the terms of the record the kit gives.
std::string assumptionCost(const KitEntry& e, const Plan& plan) {
  const VCodecCPUInfo& r = plan.final.record;
  const int32_t cpu = entryCpu(e);
  const int32_t c = clusterOf(r, cpu);
  if (cpu < 0) return wholeCost(e, r);
  if (c < 0) return "CPU " + std::to_string(cpu) + " is in no cluster of the record";
  const std::string where = clusterWords(r, c);
  // A query that still fails leaves no rank to speak of.
  const bool ranked = plan.final.result == 0;
  const std::string rank = std::to_string(r.capacity[c]) + " of " + std::to_string(r.nr_clusters);
  if (e.table == "path_cpu_compatible") {
    if (!ranked) return where + " gets a model, but the query still fails and ranks nothing";
    return where + " ranks " + rank + " (" + std::to_string(r.nr_clusters) +
           " the highest, where the codec puts its heaviest threads); if the core is in truth "
           "weaker or stronger than that places it, those threads go to the wrong cores";
  }
  if (e.table == "path_scaling_available_frequencies") {
    return frequencyCost(r, c, ranked ? rank : "");
  }
  if (e.table == "path_affected_cpus") {
    return where + " takes CPU " + std::to_string(cpu) +
           "'s frequency list as the whole cluster's; if that CPU in truth scales apart from the "
           "others, the codec's frequency choices for the cluster fit it alone";
  }
  return where + " reads the kit's file for " + e.file.path;
}

// KIT.md's assumptions: one line each, its entries and its cost to the codec.
std::string assumptionsSection(const Kit& kit, const Plan& plan) {
  std::vector<std::string> seen;
  std::string md = "## What it assumes\n\n";
  for (const KitEntry& e : kit.entries) {
    if (e.file.assumption.empty()) continue;
    if (std::find(seen.begin(), seen.end(), e.file.assumption) != seen.end()) continue;
    seen.push_back(e.file.assumption);
    std::string entries;
    for (const KitEntry& o : kit.entries) {
      if (o.file.assumption == e.file.assumption) {
        entries += (entries.empty() ? "`" : ", `") + entryText(o) + "`";
      }
    }
    md += "- " + entries + ": " + markdownText(e.file.assumption) +
          ". Cost: " + assumptionCost(e, plan) + ".\n";
  }
  if (seen.empty()) md += "Nothing: every entry is a fact of the kernel's own files.\n";
  return md + "\n";
}

// KIT.md's SELinux section: the policy's answer where plan asked as a domain, else AOSP's label
// for the install folder, which is not the phone's own rule.
std::string selinuxSection(const Kit& kit, const Plan& plan) {
  std::string md = "## SELinux\n\n";
  const std::optional<KitFolder>& folder = plan.kit_folder;
  const bool vendorEtc = kit.install_dir.compare(0, 12, "/vendor/etc/") == 0;
  const bool searched =
      folder && std::all_of(folder->searches.begin(), folder->searches.end(),
                            [](const KitFolder::Search& f) { return f.allowed == true; });
  if (folder && folder->allowed == true && searched) {
    md += "No sepolicy change is needed. ";
  } else if (!folder && vendorEtc) {
    md +=
        "No sepolicy change is needed for a domain that may read `vendor_configs_file`, as "
        "a vendor HAL usually may. ";
  }
  if (vendorEtc) {
    md +=
        "AOSP labels every file below /vendor/etc with one rule of system/sepolicy's "
        "private/file_contexts:\n\n```\n/(vendor|system/vendor)/etc(/.*)?  "
        "u:object_r:vendor_configs_file:s0\n```\n\nThat is AOSP's rule: capture does not read "
        "the phone's /vendor/etc/selinux/vendor_file_contexts, where a vendor may give a "
        "folder below /vendor/etc a label of its own.\n\n";
  }
  md += selinuxLine(kit, folder);
  if (folder) {
    for (const KitFolder::Search& f : folder->searches) {
      // A label, and the words and rule made from it, are the phone's text.
      md += "- Searching " + f.folder +
            (f.label.empty() ? "" : " (" + markdownText(f.label) + ")") + ": ";
      if (!f.allowed) {
        md += "cannot be told: " + markdownText(f.reason) + ".\n";
      } else if (*f.allowed) {
        md += "the policy lets " + folder->domain + " search it" +
              (f.folder == folder->dir ? ", and the folders the kit makes below it" : "") + ".\n";
      } else {
        md += "the policy does not let " + folder->domain + " search it" +
              (f.allow.empty() ? "" : ": the vendor's policy needs " + markdownText(f.allow)) +
              ".\n";
      }
    }
  }
  md += "\n";
  return md;
}

// KIT.md's domains: the processes that may hold the codec, apart from those that cannot.
std::string domainsSection(const Plan& plan) {
  std::string md = "## Which domains to ask\n\n";
  if (plan.kit_folder) {
    md += "This kit was planned as " + markdownText(plan.kit_folder->domain) + ".\n\n";
  }
  md +=
      "Ask as the domain of the process that loads the codec: a vendor domain, such as "
      "hal\\_camera\\_default or the vendor's mediacodec, or the vendor's own HAL. A "
      "coredomain process (media.swcodec, cameraserver, an app) is no candidate: system/sepolicy "
      "keeps platform processes, the coredomain attribute, apart from /vendor code "
      "(system/sepolicy, tests/treble\\_labeling\\_tests.md), so it cannot load a /vendor "
      "library.\n\n";
  return md;
}

// KIT.md's hotplug caveat: an entry for a CPU offline at capture keeps the kit's file after the
// CPU comes online, and hides the kernel's.
std::string hotplugSection(const Kit& kit, const Plan& plan) {
  std::string md = "## CPUs offline at capture\n\n";
  const KernelView& k = plan.device.kernel;
  std::vector<int32_t> offline;
  if (k.possible && k.online) {
    const std::vector<int32_t> online = parseCpuList(*k.online);
    for (int32_t cpu : parseCpuList(*k.possible)) {
      if (std::find(online.begin(), online.end(), cpu) == online.end()) offline.push_back(cpu);
    }
  }
  if (offline.empty()) {
    return md + "Every possible CPU was online" + (k.online ? "" : " or the tree says nothing") +
           ": no entry stands in for an offline CPU's files.\n\n";
  }
  uint32_t mask = 0;
  for (int32_t cpu : offline) {
    if (cpu < 32) mask |= 1u << cpu;
  }
  md += std::string(offline.size() == 1 ? "CPU " : "CPUs ") + cpuList(mask) +
        (offline.size() == 1 ? " was" : " were") +
        " offline at capture. The kit points its entries at its own files whatever the "
        "kernel publishes later, so once they come online these keep hiding the kernel's "
        "files:\n\n";
  bool any = false;
  for (const KitEntry& e : kit.entries) {
    const int32_t cpu = entryCpu(e);
    const bool forOffline = std::find(offline.begin(), offline.end(), cpu) != offline.end();
    if (!forOffline && cpu >= 0) continue;
    md += "- `" + entryText(e) + "` (" + e.file.path + ")" +
          (forOffline ? "" : ": made while those CPUs were offline") + "\n";
    any = true;
  }
  if (!any) md += "- none: no entry is for those CPUs or the whole topology\n";
  return md + "\nMake the kit again from a capture with every CPU online.\n\n";
}

// KIT.md's record of how the kit was checked, and what is left to check on the phone.
std::string checkedSection(const Kit& kit, const Plan& plan) {
  const bool assumed = std::any_of(kit.entries.begin(), kit.entries.end(),
                                   [](const KitEntry& e) { return !e.file.assumption.empty(); });
  std::string md = "## How it was checked\n\n";
  md += "- `oal-cpuinfo plan" + std::string(assumed ? " --assume" : "") +
        (plan.kit_folder ? " --domain " + markdownText(plan.kit_folder->domain) : "") +
        " --write-kit` ran the library on " + markdownText(madeFrom(kit)) +
        (plan.kit_folder ? " as " + markdownText(plan.kit_folder->domain) +
                               " would, the files its policy refuses failing"
                         : " with no SELinux domain: every file of the tree could be read") +
        "; with the kit's files the query returns " + std::to_string(plan.final.result) + ".\n";
  md +=
      "- As the codec's domain: `oal-cpuinfo explain --domain DOMAIN --root CAPTURE` on a "
      "capture that holds the phone's policy, and `plan --domain DOMAIN` for its kit.\n";
  md +=
      "- On the phone: `oal-cpuinfo verify --adb --kit DIR` runs the probe as adb's shell "
      "domain, not the codec's: it checks the files and the record, not the codec's SELinux "
      "access.\n\n";
  return md;
}

}  // namespace

std::string entryText(const KitEntry& e) {
  if (e.single) return e.table;
  if (e.table == "path_cpu_freq_oppidx_table") {
    return e.table + "[" + std::to_string(e.index / VCODEC_MAX_CLUSTERS) + "][" +
           std::to_string(e.index % VCODEC_MAX_CLUSTERS) + "]";
  }
  return e.table + "[" + std::to_string(e.index) + "]";
}

std::string kitMadeFrom(const Kit& kit) { return madeFrom(kit); }

std::string kitLicense() {
  return
#include "license_text.inc"
      ;
}

std::string installDirProblem(const std::string& dir) {
  if (partitionOf(dir) == nullptr) {
    return "must lie below /vendor/etc, /odm/etc, /product/etc, /system_ext/etc or /system/etc";
  }
  size_t start = 1;
  while (start <= dir.size()) {
    size_t end = dir.find('/', start);
    if (end == std::string::npos) end = dir.size();
    const std::string part = dir.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") {
      return "must be a plain path, without empty, . or .. parts";
    }
    for (char c : part) {
      if (!plainCharacter(c)) return "may hold only letters, digits and _ - . + /";
    }
    start = end + 1;
  }
  // Any of the library's paths may become an entry below it, each joined with its NUL.
  size_t longest = 0;
  for (const PathEntry& e : libraryEntries()) {
    if (e.path != nullptr) longest = std::max(longest, strlen(e.path));
  }
  if (dir.size() + longest + 1 > kPathStorage) {
    return "is too long: with the longest kernel path below it, more than " +
           std::to_string(kPathStorage - 1) + " bytes";
  }
  return "";
}

std::string defaultKitName(const DeviceIdentity& device) {
  if (!device.device || device.device->empty()) return "oal-kit";
  // Kits of two phones sit side by side in one tree, so their names must differ; a module name
  // takes only plain characters.
  const std::string prefix = "oal-kit-";
  std::string name = prefix + device.device->substr(0, kMostKitNameBytes - prefix.size());
  for (char& c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    if (!kept) c = '_';
  }
  return name;
}

std::string kitNameProblem(const std::string& name) {
  if (name.empty()) return "is empty";
  for (char c : name) {
    if (!plainCharacter(c)) return "may hold only letters, digits and _ - . +";
  }
  return "";
}

Kit makeKit(const Plan& plan, const std::string& root, const std::string& installDir,
            const std::string& name) {
  Kit kit;
  kit.install_dir = installDir;
  kit.name = name;
  kit.root = root;
  if (plan.device.capture) {
    kit.source = plan.device.capture->source;
    kit.time = plan.device.capture->time;
  }
  const TreeRead cpuinfo = readTreeFile(root, "/proc/cpuinfo");
  if (cpuinfo.ok) kit.cpuinfo = cpuinfoView(cpuinfo.bytes);
  const std::vector<PathEntry> entries = libraryEntries();
  for (const PlanStep& step : plan.steps) {
    for (const AddedFile& f : step.fix.add) {
      for (const PathEntry& e : entries) {
        if (e.path == nullptr || f.path != e.path) continue;
        KitEntry k;
        k.table = e.name.substr(0, e.name.find('['));
        k.index = e.entry.index;
        k.single = e.name.find('[') == std::string::npos;
        k.file = f;
        // A later step's file for the same entry is the one the final run read.
        auto same = std::find_if(kit.entries.begin(), kit.entries.end(), [&](const KitEntry& o) {
          return o.table == k.table && o.index == k.index;
        });
        if (same != kit.entries.end()) {
          *same = k;
        } else {
          kit.entries.push_back(k);
        }
      }
    }
    if (step.fix.kind == Fix::Kind::kCompatible) {
      kit.nodes.push_back(kitNode(plan, root, step.fix.cpu));
    }
  }
  return kit;
}

std::string kitBlueprint(const Kit& kit) {
  const Partition* partition = partitionOf(kit.install_dir);
  const std::string subDir = kit.install_dir.substr(std::string(partition->etc).size() + 1);
  const std::string placed =
      partition->property != nullptr ? "    " + std::string(partition->property) + ": true,\n" : "";
  std::string bp = "// Made by oal-cpuinfo plan --write-kit from " + madeFrom(kit) + ".\n";
  bp += "// Add " + literal(kit.name) + " to PRODUCT_PACKAGES; link the codec with " +
        literal(kit.name + "-apply") + ",\n// or a loader that opens the library with " +
        literal(kit.name + "-apply-dlopen") + ".\n";
  // The kit's files are the tool's output, under the project's licence.
  const std::string license = kit.name + "-license";
  bp += "\npackage {\n";
  bp += "    default_applicable_licenses: [" + literal(license) + "],\n";
  bp += "}\n";
  bp += "\nlicense {\n";
  bp += "    name: " + literal(license) + ",\n";
  bp += "    visibility: [\":__subpackages__\"],\n";
  bp += "    license_kinds: [\"SPDX-license-identifier-Apache-2.0\"],\n";
  bp += "    license_text: [\"LICENSE\"],\n";
  bp += "}\n";
  std::vector<std::string> modules;
  for (const KitEntry& e : kit.entries) {
    const std::string module = kit.name + "-" + moduleSuffix(e.file.path);
    if (std::find(modules.begin(), modules.end(), module) != modules.end()) continue;
    modules.push_back(module);
    bp += "\nprebuilt_etc {\n";
    bp += "    name: " + literal(module) + ",\n";
    bp += "    src: " + literal("files" + e.file.path) + ",\n";
    bp += "    sub_dir: " + literal(subDir + dirName(e.file.path)) + ",\n";
    bp += "    filename: " + literal(baseName(e.file.path)) + ",\n";
    bp += placed;
    bp += "}\n";
  }
  bp += "\ncc_library_static {\n";
  bp += "    name: " + literal(kit.name + "-apply") + ",\n";
  bp += "    vendor: true,\n";
  bp += "    srcs: [\"oal_kit.c\"],\n";
  bp += "    shared_libs: [\"libjpeg-mirel-oal\"],\n";
  bp += "    export_include_dirs: [\".\"],\n";
  bp += "}\n";
  // A loader that opens the library with dlopen must not link it: the header alone.
  bp += "\ncc_library_static {\n";
  bp += "    name: " + literal(kit.name + "-apply-dlopen") + ",\n";
  bp += "    vendor: true,\n";
  bp += "    srcs: [\"oal_kit.c\"],\n";
  bp += "    cflags: [\"-DOAL_KIT_DLOPEN_ONLY\"],\n";
  bp += "    header_libs: [\"libjpeg-mirel-oal-headers\"],\n";
  bp += "    export_include_dirs: [\".\"],\n";
  bp += "}\n";
  bp += "\nphony {\n";
  bp += "    name: " + literal(kit.name) + ",\n";
  if (modules.empty()) {
    bp += "    required: [],\n";
  } else if (modules.size() == 1) {
    bp += "    required: [" + literal(modules[0]) + "],\n";
  } else {
    bp += "    required: [\n";
    for (const std::string& m : modules) bp += "        " + literal(m) + ",\n";
    bp += "    ],\n";
  }
  bp += "}\n";
  return bp;
}

std::string kitJson(const Kit& kit, const Plan& plan) {
  Json entries = Json::array();
  for (const KitEntry& e : kit.entries) {
    entries.push_back(
        {{"table", e.table},
         {"index", e.index},
         {"kernel_path", e.file.path},
         {"file", "files" + e.file.path},
         {"basis", e.file.basis},
         {"assumption", e.file.assumption.empty() ? Json(nullptr) : Json(e.file.assumption)},
         {"replaces", e.file.replaces}});
  }
  Json j;
  j["schema"] = kKitSchema;
  j["install_dir"] = kit.install_dir;
  j["made_from"] = {{"root", kit.root.empty() ? Json(nullptr) : Json(kit.root)},
                    {"source", kit.source ? Json(*kit.source) : Json(nullptr)},
                    {"time", kit.time ? Json(*kit.time) : Json(nullptr)}};
  j["device"] = deviceJson(plan.device.device);
  j["cpuinfo"] = guardJson(kit);
  j["entries"] = entries;
  j["expected"] = {{"result", plan.final.result}, {"record", recordJson(plan.final.record)}};
  j["selinux"] = nullptr;
  if (const std::optional<KitFolder>& f = plan.kit_folder) {
    auto orNull = [](const std::optional<std::string>& text) {
      return text ? Json(*text) : Json(nullptr);
    };
    j["selinux"] = {{"domain", f->domain},
                    {"install_dir_label", orNull(f->label)},
                    {"allowed", f->allowed ? Json(*f->allowed) : Json(nullptr)},
                    {"allow", orNull(f->allow)},
                    {"reason", orNull(f->reason)}};
  }
  // The phone's values may be anything: bytes that are not UTF-8 become U+FFFD.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// KIT.md's line naming the phone: model, device, fingerprint, SoC and kernel, those it gave.
std::string deviceLine(const DeviceIdentity& d) {
  std::vector<std::string> parts;
  if (d.model || d.device) {
    parts.push_back(d.model && d.device
                        ? markdownText(*d.model) + " (" + markdownText(*d.device) + ")"
                        : markdownText(d.model ? *d.model : *d.device));
  }
  if (d.fingerprint) parts.push_back("fingerprint " + markdownText(*d.fingerprint));
  std::string soc;
  for (const auto* v : {&d.soc_manufacturer, &d.soc_model}) {
    if (*v) soc += (soc.empty() ? "" : " ") + markdownText(**v);
  }
  if (d.platform) soc += (soc.empty() ? "" : " ") + ("(" + markdownText(*d.platform) + ")");
  if (!soc.empty()) parts.push_back("SoC " + soc);
  if (d.kernel) parts.push_back("kernel " + markdownText(*d.kernel));
  if (parts.empty()) return "Phone: not named (the capture holds no identity).\n\n";
  std::string line = "Phone: ";
  for (size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? "" : "; ") + parts[i];
  return line + ".\n\n";
}

std::string kitReadme(const Kit& kit, const Plan& plan) {
  std::string md;
  // A kit whose plan is still blocked says so before anything else.
  if (!plan.blockers.empty()) {
    const Blocker& b = plan.blockers.front();
    md += "BLOCKED (" + blockerCode(b) + "): " + printable(blockerReason(b, b.at)) + "\n\n";
  }
  md += "# " + kit.name + ": the kernel files this phone lacks, for the codec\n\n";
  md += "Made by `oal-cpuinfo plan --write-kit` from " + madeFrom(kit) + ".\n\n";
  md += deviceLine(plan.device.device);
  md += "## What it does\n\n";
  if (kit.entries.empty()) {
    md += "Nothing: the library's query already returns " + std::to_string(plan.final.result) +
          " (" + resultName(plan.final.result) +
          ") on the device's own files, and the kit has no entry. `oal_kit_apply` changes no "
          "path.\n\n";
  } else {
    md +=
        "A shipping phone's sysfs, /proc and device tree cannot take a new file. The library "
        "reads each kernel file through an exported, writable path entry, fetched at every "
        "call, so the kit installs the files the plan adds below `" +
        kit.install_dir +
        "` and `oal_kit_apply` points the entries below at them, once, before the first "
        "query. Every other entry keeps the library's own path.\n\n";
    md += entriesTable(kit);
    md += "\n";
  }
  md += assumptionsSection(kit, plan);
  md += "With the kit, the query returns " + std::to_string(plan.final.result) + " (" +
        resultName(plan.final.result) + "); kit.json's `expected` holds the record.\n\n";
  md += "## How to build it in\n\n";
  md += "- With Soong: put this folder in the vendor tree, add `" + kit.name +
        "` to PRODUCT_PACKAGES (it installs every file below `" + kit.install_dir +
        "`), and link the codec with `" + kit.name +
        "-apply`, or a loader that opens the library with dlopen with `" + kit.name +
        "-apply-dlopen`.\n";
  md += "- By hand: copy `files/` to `" + kit.install_dir +
        "` on the image, and compile `oal_kit.c` (C99; it includes only `oal_kit.h`, "
        "`jpeg_oal.h` and C's own headers) into the codec.\n";
  md +=
      "- Call `oal_kit_apply(NULL)` once before the first query when the codec links the "
      "library. A loader that opens the library with dlopen and does not link it compiles "
      "`oal_kit.c` with `-DOAL_KIT_DLOPEN_ONLY` and calls `oal_kit_apply_from(handle, NULL)` on "
      "the handle. A non-null folder stands in for the install folder, for a test.\n";
  md += "- Check it on the phone: `oal-cpuinfo verify --adb --kit " +
        std::string(
            "DIR`, which runs the query there with the kit's files and compares with "
            "kit.json.\n\n");
  md += guardReadme(kit);
  md += kitDtsoReadme(kit);
  md += selinuxSection(kit, plan);
  md += domainsSection(plan);
  md += hotplugSection(kit, plan);
  md += checkedSection(kit, plan);
  md += "## What it cannot do\n\n";
  md +=
      "- It changes no kernel file and none of the library's compiled-in paths: only the "
      "process that calls `oal_kit_apply` sees the kit.\n";
  md +=
      "- Its files are the facts of one capture. A phone whose CPUs or frequencies differ "
      "(another SoC bin, another kernel) needs a kit of its own: run verify on each.\n";
  md += "- It cannot remove what no file removes: ";
  md += plan.final.result == 0 ? "none remains on this device.\n"
                               : "this device stays blocked (see `plan`).\n";
  return md;
}

bool writeKit(const std::string& dir, const Kit& kit, const Plan& plan, std::string& why) {
  const auto put = [&](const std::string& name, const std::string& bytes) {
    if (!why.empty()) return;
    if (!writeWhole(dir + "/" + name, bytes)) why = name + ": " + strerror(errno);
  };
  why.clear();
  if (!makeDirs(dir + "/files")) why = std::string("files: ") + strerror(errno);
  for (const KitEntry& e : kit.entries) put("files" + e.file.path, e.file.content);
  put("oal_kit.h", kitHeader());
  put("oal_kit.c", kitSource(kit));
  put("Android.bp", kitBlueprint(kit));
  put("LICENSE", kitLicense());
  put("IDENTITY", identityText(kit.cpuinfo));
  put("kit.json", kitJson(kit, plan));
  put("KIT.md", kitReadme(kit, plan));
  const std::string dtso = kitDtso(kit);
  if (!dtso.empty()) put(kKitDtso, dtso);
  return why.empty();
}

namespace {

// The nearest folder above path that exists, where the kit's folders would be made.
std::string existingAbove(const std::string& path) {
  std::string at = path;
  for (;;) {
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    const size_t slash = at.rfind('/');
    at = slash == std::string::npos ? "." : slash == 0 ? "/" : at.substr(0, slash);
    struct stat st;
    if (at == "." || at == "/" || stat(at.c_str(), &st) == 0) return at;
  }
}

}  // namespace

bool kitRequestTaken(const KitRequest& request, const std::string& root,
                     const std::string& overlayDir) {
  // A folder around the root is never empty: the clash is what to say of it.
  std::string why = destinationProblem(request.dir, root, DestinationKind::kApart);
  if (!why.empty()) {
    fprintf(stderr, "oal-cpuinfo: plan: --write-kit %s %s\n", printable(request.dir).c_str(),
            printable(why).c_str());
    return false;
  }
  if (!overlayDir.empty() && placesOverlap(request.dir, overlayDir)) {
    fprintf(stderr, "oal-cpuinfo: plan: the kit folder %s and the overlay %s overlap\n",
            printable(request.dir).c_str(), printable(overlayDir).c_str());
    return false;
  }
  if (!emptyOrAbsent(request.dir, why)) {
    fprintf(stderr, "oal-cpuinfo: plan: %s %s\n", printable(request.dir).c_str(), why.c_str());
    return false;
  }
  // Known before the plan runs: a place where no folder can be made.
  const std::string above = existingAbove(request.dir);
  if (access(above.c_str(), W_OK | X_OK) != 0) {
    fprintf(stderr, "oal-cpuinfo: plan: the kit folder %s cannot be made in %s: %s\n",
            printable(request.dir).c_str(), printable(above).c_str(), strerror(errno));
    return false;
  }
  why = installDirProblem(request.install_dir);
  if (!why.empty()) {
    fprintf(stderr, "oal-cpuinfo: plan: --install-dir %s %s\n",
            printable(request.install_dir).c_str(), why.c_str());
    return false;
  }
  why = request.name ? kitNameProblem(*request.name) : "";
  if (!why.empty()) {
    fprintf(stderr, "oal-cpuinfo: plan: --kit-name \"%s\" %s\n", printable(*request.name).c_str(),
            why.c_str());
    return false;
  }
  return true;
}

bool writePlanKit(const KitRequest& request, const Plan& plan, const std::string& root) {
  // Written whole beside its place and renamed into it, so that a kit is there complete or not
  // at all. A link to an empty folder is written through.
  char* real = realpath(request.dir.c_str(), nullptr);
  std::string dir = real != nullptr ? real : request.dir;
  free(real);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const size_t slash = dir.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : dirName(dir);
  std::string temporary = parent + "/." + baseName(dir) + ".XXXXXX";
  const bool made = makeDirs(parent);
  const std::string unmade = made ? temporary : parent;
  if (!made || mkdtemp(temporary.data()) == nullptr) {
    fprintf(stderr, "oal-cpuinfo: plan: cannot write the kit into %s: cannot make %s: %s\n",
            printable(request.dir).c_str(), printable(unmade).c_str(), strerror(errno));
    return false;
  }
  const std::string name = request.name.value_or(defaultKitName(plan.device.device));
  const RemovedOnSignal held(temporary);
  const mode_t mask = umask(0);
  umask(mask);
  chmod(temporary.c_str(), 0777 & ~mask);
  std::string why;
  if (writeKit(temporary, makeKit(plan, root, request.install_dir, name), plan, why) &&
      rename(temporary.c_str(), dir.c_str()) != 0) {
    why = "cannot rename " + temporary + " to " + dir + ": " + strerror(errno);
  }
  if (why.empty()) return true;
  removeTree(temporary);
  fprintf(stderr, "oal-cpuinfo: plan: cannot write the kit into %s: %s\n",
          printable(request.dir).c_str(), printable(why).c_str());
  return false;
}

bool isKitFolder(const std::string& dir) {
  struct stat st;
  return !dir.empty() && stat((dir + "/kit.json").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
