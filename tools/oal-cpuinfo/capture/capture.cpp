// SPDX-License-Identifier: Apache-2.0
#include "capture/capture.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>

#include "capture/capture_archive.h"
#include "capture/capture_list.h"
#include "facts/paths.h"
#include "facts/report.h"
#include "files/destination.h"
#include "files/folder.h"
#include "files/printable.h"
#include "files/tree.h"
#include "phone/frame.h"
#include "phone/phone_session.h"

namespace {

struct Fetched {
  std::string status;  // "copied", "missing", "permission denied", ...
  std::string bytes;
};

// Only absolute paths without ".." land below DIR, so nothing is written outside it.
bool plainPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  size_t start = 1;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

std::string statusOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "missing";
    case EACCES:
    case EPERM: return "permission denied";
    default: return std::string("read error: ") + strerror(error);
  }
}

// Through the tree's own checks: a special file or a link out of the tree is never opened, and
// a file over the cap is left out rather than cut short.
Fetched fetchLocal(const std::string& root, const std::string& path) {
  TreeRead r = readTreeFile(root, path, kFileCap);
  if (r.ok) return {"copied", std::move(r.bytes)};
  if (r.directory) return {"directory", {}};
  if (r.special) return {"not a regular file", {}};
  if (r.leaves) return {"link leaves the tree", {}};
  if (r.too_large) return {"too large", {}};
  return {statusOfErrno(r.error), {}};
}

// Calls each(line) for every line of text, without its CRs: old adb over a pty ends each line
// with CR LF, and no CR is part of what the phone said.
template <typename Each>
void forEachLine(const std::string& text, Each each) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t last = end;
    while (last > start && text[last - 1] == '\r') --last;
    each(std::string_view(text).substr(start, last - start));
    start = end + 1;
  }
}

// A SELinux file as replay takes it: at most cap bytes, cut after a whole line. The bytes come
// whole unless cut says the phone sent more.
std::string cutAtLine(const std::string& text, size_t cap, bool& cut) {
  if (!cut && text.size() <= cap) return text;
  cut = true;
  const size_t newline = text.rfind('\n', std::min(text.size(), cap) - 1);
  return newline == std::string::npos || text.empty() ? std::string() : text.substr(0, newline + 1);
}

// A path as one word of the phone's shell.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The read of online, offline or present, as a sentence shows it.
std::string shownValue(const PhoneItem* item) {
  const std::string status = phoneStatus(item, kFileCap);
  if (status != "copied") return "(" + status + ")";
  // The phone's bytes on one line of CAPTURE and on the terminal: escaped, and short enough
  // that CAPTURE stays within what a replay takes.
  std::string value = trimmed(item->bytes);
  if (value.size() > 64) value = value.substr(0, 64) + "...";
  return value.empty() ? "empty" : printable(value);
}

const PhoneItem* itemOf(const PhoneAnswer& answer, const std::string& id) {
  const auto it = answer.items.find(id);
  return it == answer.items.end() ? nullptr : &it->second;
}

const char* const kHotplugFiles[] = {"online", "offline", "present"};

constexpr int kReadSeconds = 5;
constexpr int kPolicySeconds = 120;
// The SELinux commands run without a timeout on the phone; the session bounds them.
constexpr int kCommandSeconds = 30;

// What changed in online, offline and present while the phone was read, or "".
std::string hotplugSentence(const PhoneAnswer& answer) {
  std::string changes;
  for (size_t k = 0; k < std::size(kHotplugFiles); ++k) {
    const std::string start = shownValue(itemOf(answer, itemId(kItemHotplugStart, k)));
    const std::string end = shownValue(itemOf(answer, itemId(kItemHotplugEnd, k)));
    if (start == end) continue;
    if (!changes.empty()) changes += "; ";
    changes.append(kHotplugFiles[k]).append(" was ").append(start);
    changes.append(" at the start and ").append(end).append(" at the end");
  }
  return changes.empty() ? changes : "CPUs changed during the capture: " + changes;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The lines that are an avc record about one of the library's files, by its name="...".
std::string avcLines(const std::string& log) {
  std::set<std::string> names;
  for (const PathEntry& entry : libraryEntries()) {
    if (entry.path != nullptr && entry.path[0] != '\0') names.insert(baseName(entry.path));
  }
  std::string kept;
  forEachLine(log, [&](std::string_view line) {
    if (line.find("avc:") == std::string::npos) return;
    const size_t at = line.find("name=\"");
    if (at == std::string::npos) return;
    const size_t end = line.find('"', at + 6);
    if (end != std::string::npos &&
        names.contains(std::string(line.substr(at + 6, end - at - 6)))) {
      kept.append(line).append("\n");
    }
  });
  return kept;
}

// "LABEL TAB PATH" for each path that ls -dZ (or stat -c '%C %n') labelled, in paths' order.
std::string labelLines(const std::string& listing, const std::vector<std::string>& paths) {
  std::map<std::string, std::string> labels;
  forEachLine(listing, [&](std::string_view line) {
    const size_t space = line.find(' ');
    if (space == std::string::npos || space == 0) return;
    const std::string_view label = line.substr(0, space);
    if (label != "?") labels.emplace(line.substr(space + 1), label);
  });
  std::string text;
  for (const std::string& path : paths) {
    const auto it = labels.find(path);
    if (it != labels.end()) text += it->second + "\t" + path + "\n";
  }
  return text;
}

struct SelinuxFile {
  std::string name;  // below SELINUX/
  std::string bytes;
  bool cut = false;  // at a line, to the replay's cap
};

// The SELinux facts, as files below SELINUX/; a command the phone lacks gives none.
std::vector<SelinuxFile> selinuxFiles(const PhoneAnswer& answer, std::vector<std::string> paths) {
  std::vector<SelinuxFile> files;
  paths.push_back(kPolicyPath);
  paths.insert(paths.end(), kInstallFolders.begin(), kInstallFolders.end());
  auto ran = [&](const char* id) {
    const PhoneItem* item = itemOf(answer, id);
    return item != nullptr && !item->garbled && item->status >= 0 ? item : nullptr;
  };
  auto add = [&](const char* name, const std::string& bytes, bool cut) {
    SelinuxFile file{name, {}, cut};
    file.bytes = cutAtLine(bytes, kFileCap, file.cut);
    files.push_back(std::move(file));
  };
  if (const PhoneItem* item = ran(kItemLabels)) {
    const std::string text = labelLines(item->bytes, paths);
    if (!text.empty()) add("labels", text, item->too_large);
  }
  for (const auto& [id, name] :
       {std::pair{kItemEnforce, "enforce"}, std::pair{kItemContext, "context"}}) {
    const PhoneItem* item = ran(id);
    // A word or a context: one past the cap is no answer.
    if (item != nullptr && item->status == 0 && !item->too_large && !trimmed(item->bytes).empty()) {
      files.push_back({name, trimmed(item->bytes) + "\n"});
    }
  }
  if (const PhoneItem* item = ran(kItemProcesses); item != nullptr && item->status == 0) {
    add("processes", item->bytes, item->too_large);
  }
  if (const PhoneItem* item = ran(kItemAvc)) add("avc", avcLines(item->bytes), item->too_large);
  return files;
}

// What the phone says it is, by kIdentityFields' keys: each command's output without the
// newline that ends it, when the command ran and said something.
std::vector<std::pair<std::string, std::string>> identityLines(const PhoneAnswer& answer) {
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t k = 0; k < std::size(kIdentityFields); ++k) {
    const PhoneItem* item = itemOf(answer, itemId(kItemIdentity, k));
    if (item == nullptr || item->garbled || item->too_large || item->status != 0) continue;
    std::string value = item->bytes;
    if (!value.empty() && value.back() == '\n') value.pop_back();
    if (!value.empty()) out.emplace_back(kIdentityFields[k].key, std::move(value));
  }
  return out;
}

std::string ofNodeLink(int cpu) { return kCpuRoot + "cpu" + std::to_string(cpu) + "/of_node"; }

// Each CPU's device-tree node, from readlink's answer "nK"; a link that leads anywhere but
// below /cpus is left out, and the kit then calls that CPU's node unknown.
std::vector<std::pair<int32_t, std::string>> phoneNodes(const PhoneAnswer& answer) {
  std::vector<std::pair<int32_t, std::string>> out;
  for (int32_t cpu = 0; cpu < VCODEC_MAX_CPUS; ++cpu) {
    const PhoneItem* item = itemOf(answer, itemId(kItemNode, size_t(cpu)));
    if (item == nullptr || item->garbled || item->too_large || item->status != 0) continue;
    std::string target = item->bytes;
    if (!target.empty() && target.back() == '\n') target.pop_back();
    if (const std::optional<std::string> node = cpuNodeOfLink(target)) out.emplace_back(cpu, *node);
  }
  return out;
}

// The same from a tree's own of_node links, which the copied files do not keep.
std::vector<std::pair<int32_t, std::string>> localNodes(const std::string& root) {
  std::vector<std::pair<int32_t, std::string>> out;
  for (int32_t cpu = 0; cpu < VCODEC_MAX_CPUS; ++cpu) {
    char target[PATH_MAX];
    const ssize_t n = readlink((root + ofNodeLink(cpu)).c_str(), target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target) continue;
    if (const std::optional<std::string> node = cpuNodeOfLink(std::string(target, size_t(n)))) {
      out.emplace_back(cpu, *node);
    }
  }
  return out;
}

// Each file at most its cap; the SELinux commands' output is cut later, at a line. Each item
// has its own timeout; the deadline outlasts every read timing out, five minutes more for the
// commands and the wire.
PhoneLimits captureLimits(size_t paths) {
  PhoneLimits limits;
  limits.deadline_seconds = double(paths + 6) * kReadSeconds + kPolicySeconds + 300;
  limits.item_seconds = kReadSeconds;
  limits.timeouts = {{kItemPolicy, kPolicySeconds}};
  for (const char* id : {kItemLabels, kItemEnforce, kItemContext, kItemProcesses, kItemAvc}) {
    limits.timeouts[id] = kCommandSeconds;
  }
  for (int cpu = 0; cpu < VCODEC_MAX_CPUS; ++cpu) {
    limits.timeouts[itemId(kItemNode, size_t(cpu))] = kCommandSeconds;
  }
  // What the phone says it is comes from commands as well.
  for (size_t k = 0; k < std::size(kIdentityFields); ++k) {
    limits.timeouts[itemId(kItemIdentity, k)] = kCommandSeconds;
  }
  limits.default_cap = kFileCap;
  limits.caps = {{kItemPolicy, kPolicyCap}, {kItemAvc, size_t{16} << 20}};
  return PhoneLimits::fromEnvironment(limits);
}

// The whole capture in one adb invocation: the script on the shell's standard input. Prints
// why and gives nothing when the phone is not reached or the script does not run to its end.
std::optional<PhoneAnswer> askPhone(const std::optional<std::string>& serial,
                                    const std::vector<std::string>& paths) {
  const auto [factor1, factor2] = phoneMarkerFactors();
  const PhoneScript script = phoneScript(paths, factor1, factor2);
  PhoneAnswer answer = runPhoneSession(serial, script, {}, captureLimits(paths.size()));
  if (answer.ended) return answer;
  fprintf(stderr, "oal-cpuinfo: capture: %s\n", answer.reason.c_str());
  return std::nullopt;
}

// Where a capture goes: a folder, or an archive written whole or not at all.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool open(std::string& why) = 0;
  virtual bool file(const std::string& path, const std::string& bytes, std::string& why) = 0;
  virtual bool folder(const std::string& path) = 0;
  virtual bool finish(std::string& why) = 0;
  virtual std::string listIn() const = 0;
};

class FolderSink : public Sink {
 public:
  explicit FolderSink(std::string dir) : dir_(std::move(dir)) {}
  bool open(std::string& why) override {
    if (makeDirs(dir_)) return true;
    why = std::string("cannot make it: ") + strerror(errno);
    return false;
  }
  bool file(const std::string& path, const std::string& bytes, std::string& why) override {
    if (writeWhole(dir_ + path, bytes)) return true;
    why = strerror(errno);
    return false;
  }
  bool folder(const std::string& path) override { return makeDirs(dir_ + path); }
  bool finish(std::string& /*why*/) override { return true; }
  std::string listIn() const override { return dir_ + "/CAPTURE"; }

 private:
  std::string dir_;
};

class ArchiveSink : public Sink {
 public:
  explicit ArchiveSink(const std::string& name) : writer_(name) {}
  bool open(std::string& why) override { return writer_.open(why); }
  bool file(const std::string& path, const std::string& bytes, std::string& why) override {
    return writer_.addFile(path, bytes, why);
  }
  bool folder(const std::string& path) override {
    std::string why;
    return writer_.addFolder(path, why);
  }
  bool finish(std::string& why) override { return writer_.commit(why); }
  std::string listIn() const override { return "its CAPTURE"; }

 private:
  ArchiveWriter writer_;
};

std::string now() {
  char text[32];
  const time_t t = time(nullptr);
  struct tm utc;
  gmtime_r(&t, &utc);
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The source, the time, and the table entries that name no file.
CaptureList listHeader(const CaptureSource& source) {
  CaptureList list;
  if (source.adb) {
    list.source = source.serial ? "adb, serial " + *source.serial : std::string("adb");
  } else {
    list.source = source.root.empty() ? std::string("this machine") : "root " + source.root;
  }
  list.time = now();
  for (const PathEntry& entry : libraryEntries()) {
    if (entry.path == nullptr) {
      list.lines.push_back({"null entry", entry.name});
    } else if (entry.path[0] == '\0') {
      list.lines.push_back({"empty entry", entry.name});
    }
  }
  return list;
}

// Writes one fetched file; the status it ends with, and whether it counts as copied.
bool put(Sink& sink, const std::string& path, Fetched& f) {
  std::string why;
  if (f.status == "copied" && !sink.file(path, f.bytes, why)) f.status = "not written: " + why;
  // Nothing is copied from a folder, but an empty one in its place replays what the library
  // met: a file that opens and reads nothing.
  if (f.status == "directory") sink.folder(path);
  return f.status == "copied";
}

// Copies every path from the phone's answer or the tree, listing each; gives the count copied.
int copyPaths(Sink& sink, const std::vector<std::string>& paths, const CaptureSource& source,
              const PhoneAnswer* phone, CaptureList& list) {
  int copied = 0;
  for (size_t k = 0; k < paths.size(); ++k) {
    const std::string& path = paths[k];
    Fetched f;
    if (!plainPath(path)) {
      f.status = "refused: not a plain absolute path";
    } else if (phone != nullptr) {
      const PhoneItem* item = itemOf(*phone, itemId(kItemFile, k));
      f.status = phoneStatus(item, kFileCap);
      if (f.status == "copied") f.bytes = item->bytes;
    } else {
      f = fetchLocal(source.root, path);
    }
    if (put(sink, path, f)) ++copied;
    list.lines.push_back({f.status, path});
  }
  return copied;
}

// The policy, the hotplug and the SELinux facts of a phone's answer; false after saying why.
bool putPhoneFacts(Sink& sink, PhoneAnswer& phone, const std::vector<std::string>& paths,
                   CaptureList& list) {
  PhoneItem* policy = phone.items.contains(kItemPolicy) ? &phone.items.at(kItemPolicy) : nullptr;
  Fetched f{phoneStatus(policy, kPolicyCap), {}};
  // Up to 64 MiB: moved, not copied.
  if (f.status == "copied") f.bytes = std::move(policy->bytes);
  put(sink, kPolicyPath, f);
  list.lines.push_back({f.status, kPolicyPath});
  list.hotplug = hotplugSentence(phone);
  list.encoding = phone.encoding;
  list.device = identityLines(phone);
  list.nodes = phoneNodes(phone);
  for (const SelinuxFile& file : selinuxFiles(phone, paths)) {
    std::string why;
    if (!sink.file("/SELINUX/" + file.name, file.bytes, why)) {
      fprintf(stderr, "oal-cpuinfo: capture: cannot write SELINUX/%s: %s\n", file.name.c_str(),
              why.c_str());
      return false;
    }
    if (file.cut) list.cut.push_back("SELINUX/" + file.name);
  }
  return true;
}

}  // namespace

PhoneScript phoneScript(const std::vector<std::string>& paths, int factor1, int factor2) {
  FrameBody body;
  body.shell(
      "oal_labels() {\n"
      "if ls -dZ / >/dev/null 2>&1; then ls -dZ \"$@\"; else stat -c '%C %n' \"$@\"; fi\n"
      "}\n"
      "oal_avc() {\n"
      "logcat -d -b all 2>/dev/null | grep -F 'avc:'\n"
      "return 0\n"
      "}\n");
  // online, offline and present, at the start and at the end. A kernel file answers at once or
  // never; the policy is megabytes for od to spell out.
  auto hotplugReads = [&body](const char* kind) {
    for (size_t k = 0; k < std::size(kHotplugFiles); ++k) {
      body.read(itemId(kind, k), kFileCap + 1, kReadSeconds, kCpuRoot + kHotplugFiles[k]);
    }
  };
  hotplugReads(kItemHotplugStart);
  std::string list = "set --";
  for (const std::string& path : paths) list += " \\\n" + shellQuoted(path);
  body.shell(list + "\n");
  body.readEach(kItemFile, paths.size(), kFileCap + 1, kReadSeconds);
  body.read(kItemPolicy, kPolicyCap + 1, kPolicySeconds, shellQuoted(kPolicyPath));
  std::string labelled = "oal_labels \"$@\" " + shellQuoted(kPolicyPath);
  for (const std::string& folder : kInstallFolders) labelled += " " + shellQuoted(folder);
  body.run(kItemLabels, labelled);
  body.run(kItemEnforce, "getenforce");
  body.run(kItemContext, "id -Z");
  body.run(kItemProcesses, "ps -AZ");
  body.runIf("command -v logcat >/dev/null 2>&1", kItemAvc, "oal_avc");
  for (size_t k = 0; k < std::size(kIdentityFields); ++k) {
    const char* property = kIdentityFields[k].property;
    body.run(itemId(kItemIdentity, k),
             property != nullptr ? "getprop " + shellQuoted(property) : std::string("uname -r"));
  }
  for (int cpu = 0; cpu < VCODEC_MAX_CPUS; ++cpu) {
    body.run(itemId(kItemNode, size_t(cpu)), "readlink " + shellQuoted(ofNodeLink(cpu)));
  }
  hotplugReads(kItemHotplugEnd);
  return phoneSessionScript(body, factor1, factor2, false);
}

std::string phoneStatus(const PhoneItem* item, size_t cap) {
  if (item != nullptr && item->directory) return "directory";
  if (item == nullptr || item->status < 0) return "read error: no answer from the phone";
  // toybox timeout exits with 124; a read killed by a signal, with 128 and the signal.
  if (item->status == 124 || item->status > 128) return "timed out";
  const std::string& e = item->error;
  if (e.find("No such file") != std::string::npos ||
      e.find("Not a directory") != std::string::npos) {
    return "missing";
  }
  if (e.find("Permission denied") != std::string::npos ||
      e.find("Operation not permitted") != std::string::npos) {
    return "permission denied";
  }
  if (e.find("Is a directory") != std::string::npos) return "directory";
  // The phone's words go into CAPTURE's lines and onto terminals.
  if (!e.empty()) return "read error: " + printable(e);
  // A toybox timeout may give 127 for a child that read its file and exited with 0 (Debian's
  // 0.8.9 does, one time in three); od says why whenever it fails, and here it said nothing.
  if (item->status != 0 && item->status != 127) {
    return "read error: exit status " + std::to_string(item->status);
  }
  if (item->garbled) return "read error: the phone's answer is not in its encoding";
  return item->too_large || item->bytes.size() > cap ? "too large" : "copied";
}

int capture(const std::string& dest, const CaptureSource& source) {
  const bool toArchive = isArchiveName(dest);
  // Checked before the phone is read. From a phone the tree read is the phone's own.
  const std::string read = source.adb ? "" : source.root;
  std::string why = destinationProblem(dest, read, DestinationKind::kApart);
  if (!why.empty()) {
    fprintf(stderr, "oal-cpuinfo: capture: %s %s\n", printable(dest).c_str(),
            printable(why).c_str());
    return 2;
  }
  struct stat st;
  if (toArchive && lstat(dest.c_str(), &st) == 0) {
    fprintf(stderr, "oal-cpuinfo: capture: %s already exists\n", printable(dest).c_str());
    return 2;
  }
  if (!toArchive && !emptyOrAbsent(dest, why)) {
    fprintf(stderr, "oal-cpuinfo: capture: %s %s\n", printable(dest).c_str(), why.c_str());
    return 2;
  }
  const std::vector<std::string> paths = allPaths();
  std::optional<PhoneAnswer> phone;
  if (source.adb) {
    phone = askPhone(source.serial, paths);
    if (!phone) return 1;
  }
  std::unique_ptr<Sink> sink;
  if (toArchive) {
    sink = std::make_unique<ArchiveSink>(dest);
  } else {
    sink = std::make_unique<FolderSink>(dest);
  }
  if (!sink->open(why)) {
    fprintf(stderr, "oal-cpuinfo: capture: %s: %s\n", printable(dest).c_str(), why.c_str());
    return 1;
  }

  CaptureList list = listHeader(source);
  const int copied = copyPaths(*sink, paths, source, phone ? &*phone : nullptr, list);
  if (phone && !putPhoneFacts(*sink, *phone, paths, list)) return 1;
  if (!phone) list.nodes = localNodes(source.root);
  if (!sink->file("/CAPTURE", formatCaptureList(list), why) || !sink->finish(why)) {
    fprintf(stderr, "oal-cpuinfo: capture: cannot write %s: %s\n",
            printable(sink->listIn()).c_str(), why.c_str());
    return 1;
  }
  printf("captured %d of %zu files into %s (list in %s)", copied, paths.size(), dest.c_str(),
         sink->listIn().c_str());
  // Only a phone is asked for its policy, and without it explain cannot answer for a domain.
  if (const std::string* policy = list.statusOf(kPolicyPath)) {
    if (*policy == "copied") {
      printf("; the SELinux policy came");
    } else {
      printf("; the SELinux policy did not come: %s", policy->c_str());
    }
  }
  printf("\n");
  if (!list.hotplug.empty()) printf("%s\n", list.hotplug.c_str());
  return 0;
}
