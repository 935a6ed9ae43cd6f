// SPDX-License-Identifier: Apache-2.0
// KIT.md: what the kit holds and why, what it assumes, what the phone's policy lets a domain
// read, and what it cannot do.
#include "plan/kit_readme.h"

#include <algorithm>
#include <string_view>

#include "facts/kernel.h"
#include "files/printable.h"
#include "plan/kit_dtso.h"
#include "plan/kit_guard.h"
#include "print/plan_words.h"
#include "print/words.h"

namespace {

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
        " --write-kit` ran the library on " + markdownText(kitMadeFrom(kit)) +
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

}  // namespace

std::string kitReadme(const Kit& kit, const Plan& plan) {
  std::string md;
  // A kit whose plan is still blocked says so before anything else.
  if (!plan.blockers.empty()) {
    const Blocker& b = plan.blockers.front();
    md += "BLOCKED (" + blockerCode(b) + "): " + printable(blockerReason(b, b.at)) + "\n\n";
  }
  md += "# " + kit.name + ": the kernel files this phone lacks, for the codec\n\n";
  md += "Made by `oal-cpuinfo plan --write-kit` from " + kitMadeFrom(kit) + ".\n\n";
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
