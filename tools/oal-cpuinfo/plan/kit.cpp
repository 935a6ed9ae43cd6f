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

#include "facts/paths.h"
#include "files/cleanup.h"
#include "files/destination.h"
#include "files/folder.h"
#include "files/printable.h"
#include "files/tree.h"
#include "print/json_record.h"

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

}  // namespace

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
  std::string bp = "// Made by oal-cpuinfo plan --write-kit from " + kitMadeFrom(kit) + ".\n";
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
