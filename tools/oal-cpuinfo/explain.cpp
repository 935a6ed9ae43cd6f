// SPDX-License-Identifier: Apache-2.0
// Fills a Report from what the library did: its stages run one by one on a record the way the
// query runs them, each fopen watched, each stage's record read back. The query itself then
// runs on a second record, and both must end alike.
#include "explain.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "context.h"
#include "parts.h"
#include "paths.h"
#include "trace.h"

namespace {

using Events = std::vector<TraceEvent>;

// Width is the least number of digits, padded with zeros: hex(0xf0) gives "0xf0" and hex(0x3, 3)
// gives "0x003". A 32-bit value needs at most 8 digits, so it fits the buffer with its prefix and
// terminator.
std::string hex(uint32_t value, int width = 0) {
  char text[16];
  snprintf(text, sizeof text, "0x%0*x", width, value);
  return text;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string errnoWords(int error) {
  switch (error) {
    case ENOENT: return "missing";
    case ENOTDIR: return "missing (a folder above it is not a folder)";
    case EACCES:
    case EPERM: return "permission denied, as under an SELinux policy";
    default: return strerror(error);
  }
}

// The device path of an entry that may be re-rooted below root.
std::string devicePath(const std::string& root, const char* entry) {
  std::string path = entry != nullptr ? entry : "";
  // The prefix is cut as plain text: with root "/tmp/cap", "/tmp/cap/proc/cpuinfo" becomes
  // "/proc/cpuinfo". An entry that doesn't start with root comes back unchanged, and a null entry
  // has already become "".
  if (!root.empty() && path.compare(0, root.size(), root) == 0) path.erase(0, root.size());
  return path;
}

// Which table each device path belongs to ("path_affected_cpus"), for the words about it.
std::map<std::string, std::string> tablesByPath(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const PathEntry& e : libraryEntries()) {
    const std::string path = devicePath(root, e.path);
    // Where two entries name the same path, the first one keeps it. The index is cut from the
    // name, so "path_affected_cpus[3]" is stored as "path_affected_cpus". Null entries give an
    // empty path and are left out.
    if (!path.empty() && !out.contains(path)) out[path] = e.name.substr(0, e.name.find('['));
  }
  return out;
}

// An index outside the table and a null entry both give nullptr, so a caller that words them
// differently has to test the index itself, as scalingFiles and treeWords do.
const char* entryOf(const char* const* table, int32_t index, int32_t size) {
  return index >= 0 && index < size ? table[index] : nullptr;
}

// An empty mask gives 0, the same answer as a mask that holds CPU 0. Callers that must tell the
// two apart have to look at the mask.
int32_t firstCpu(uint32_t mask) {
  for (int32_t cpu = 0; cpu < 32; ++cpu) {
    if (((mask >> cpu) & 1u) != 0) return cpu;
  }
  return 0;
}

// CPUs come out in ascending order. capacityFailure relies on this to match them with the lookups,
// which also start from the lowest CPU.
std::vector<int32_t> cpusOf(uint32_t mask) {
  std::vector<int32_t> out;
  for (int32_t cpu = 0; cpu < 32; ++cpu) {
    if (((mask >> cpu) & 1u) != 0) out.push_back(cpu);
  }
  return out;
}

// "CPU 7" or "CPUs 4-7".
std::string cpuWords(uint32_t mask) {
  // Clearing the lowest set bit leaves zero when at most one CPU is set: 0x80 & 0x7f is 0, so "CPU
  // 7", while 0xf0 & 0xef is 0xe0, so "CPUs 4-7".
  return ((mask & (mask - 1)) == 0 ? "CPU " : "CPUs ") + cpuList(mask);
}

// The zero count is handled first because the last value is read at n - 1. With values 300, 600
// and 900 in cluster 1 the words are "cluster 1: 3 values, first 300, last 900".
std::string values(const VCodecCPUInfo& r, int32_t cluster) {
  const int32_t n = shownOpps(r, cluster);
  if (n == 0) return "cluster " + std::to_string(cluster) + ": no value (count 0)";
  return "cluster " + std::to_string(cluster) + ": " + std::to_string(n) +
         (n == 1 ? " value, " : " values, first ") + std::to_string(r.opp_table[cluster][0]) +
         (n == 1 ? "" : ", last " + std::to_string(r.opp_table[cluster][n - 1]));
}

// Works on one Report for one root. walk() fills the record, the file list and lookups_; the later
// steps read these and add to the same Report. CPU numbers and /proc/cpuinfo blocks are kept after
// first use, so an instance is meant for a single run().
class Explainer {
 public:
  // The capture list is read in the body, after all members are constructed, because it fills
  // captured_, the last one declared.
  explicit Explainer(const std::string& root) : root_(root), tables_(tablesByPath(root)) {
    readCaptureList();
  }

  // The order matters. walk() comes first because the rest reads its record and files, and
  // cpuNumbers() keeps a list that includes the CPUs of the record's clusters. compareWithKernel()
  // comes last because it needs both the result and report_.kernel.
  Report run() {
    walk();
    checkAgainstQuery();
    describeCpus();
    // This runs after describeCpus() so that whyOfCpus finds the facts already in report_.cpus and
    // getProcessor need not be asked again for those CPUs.
    if (report_.result == VCODEC_CPUINFO_ERR_CAPACITY) capacityFailure();
    report_.kernel = readKernelView(root_, cpuNumbers());
    compareWithKernel();
    return report_;
  }

 private:
  // The stages as the query runs them, on a cleared record.
  void walk() {
    VCodecCPUInfo& r = report_.record;
    // Clearing the whole record, padding included, gives the fields of stages that don't run a
    // known value. checkAgainstQuery compares the records byte by byte and depends on it.
    memset(&r, 0, sizeof r);
    Trace trace(root_, &r);
    const int32_t topology = VCodecQueryCPUTopoInfo(&r);
    addFiles("topology", trace.take());
    if (topology != 0) {
      report_.result = VCODEC_CPUINFO_ERR_TOPOLOGY;
      return topologyFailure();
    }
    // With 1 to 4 clusters, the dump reader does what the query's own dump loop does.
    const int32_t dumps = VCodecQueryOPPTableFromPPM(&r);
    // Taken before the dump opens are added, so k - firstDump is the cluster number. If topology
    // listed 3 files, firstDump is 3 and files[4] is cluster 1's dump.
    const size_t firstDump = report_.files.size();
    addFiles("operating-points", trace.take());
    for (size_t k = firstDump; k < report_.files.size(); ++k) {
      FileOpen& f = report_.files[k];
      if (f.opened) f.took = values(r, static_cast<int32_t>(k - firstDump));
    }
    if (dumps != 0) {
      if (report_.files.size() > firstDump) {
        // The dump reader stopped at the last dump it opened, so the note about the fallback goes
        // there. If it opened none, there is no entry to carry it.
        report_.files.back().took +=
            "; so every cluster, from cluster 0, is read again from "
            "cpufreq";
      }
      const int32_t scaling = VCodecQueryOPPTableFromScalingAvailableFrequencies(&r);
      // Called for a pass and a failure alike: it lists the files in both cases, and with passed
      // false it also records which cluster was refused.
      scalingFiles(trace.take(), scaling == 0);
      if (scaling != 0) {
        report_.result = VCODEC_CPUINFO_ERR_OPP_TABLE;
        // Capacity isn't asked after both operating-point readers fail, so lookups_ stays empty
        // and the result names this stage.
        return;
      }
    }
    const int32_t capacity = VCodecQueryCPUCapacity(&r);
    capacityFiles(trace.take());
    report_.result = capacity == 0 ? 0 : VCODEC_CPUINFO_ERR_CAPACITY;
  }

  // The opens of a stage as FileOpen entries; what each gave is filled in by the stage.
  void addFiles(const std::string& stage, const Events& events) {
    for (const TraceEvent& e : events) {
      if (e.kind == TraceEvent::kOpen) {
        FileOpen f{stage, e.path, e.opened, e.error, e.directory, {}};
        // The three tests run from general to specific and the later one wins: an empty path
        // replaces the errno words, and a folder, which does open, gets words of its own.
        if (!e.opened) f.took = "not opened: " + errnoWords(e.error) + capturedAs(e.path);
        if (!e.opened && e.path.empty()) f.took = "not opened: the path entry is empty";
        if (e.directory) f.took = "a folder: it opens, but every read fails";
        report_.files.push_back(f);
      } else if (e.kind == TraceEvent::kClose && stage == "topology") {
        // A close comes after its open in the events, so the FileOpen entry it describes is
        // already in the list.
        describeTopologyFile(e);
      }
    }
  }

  // A captured tree lists what each file was on the device; a file missing here may have been
  // denied there.
  void readCaptureList() {
    // An empty root means this machine, which has no capture list to consult.
    if (root_.empty()) return;
    const std::optional<std::string> list = readDeviceFile(root_, "/CAPTURE");
    if (!list) return;
    size_t start = 0;
    while (start < list->size()) {
      size_t end = list->find('\n', start);
      // A last line without a newline still counts: it ends at the end of the text, and start then
      // moves past the size, which ends the loop.
      if (end == std::string::npos) end = list->size();
      const std::string line = list->substr(start, end - start);
      const size_t tab = line.find('\t');
      if (tab != std::string::npos) {
        const std::string status = line.substr(0, tab);
        // Each line is a status, a tab and a device path. A line "denied", tab, "/proc/cpuinfo"
        // makes capturedAs add " (at capture: denied)" to a failed open of that path. Lines
        // without a tab are skipped, and a repeated path keeps its last status.
        if (status != "copied" && status != "missing") captured_[line.substr(tab + 1)] = status;
      }
      start = end + 1;
    }
  }

  std::string capturedAs(const std::string& path) const {
    const auto it = captured_.find(path);
    return it == captured_.end() ? "" : " (at capture: " + it->second + ")";
  }

  // Searches from the end because a path can be opened more than once and the newest entry is the
  // one wanted. The pointer goes into report_.files, so it must not be kept across another
  // addFiles call.
  FileOpen* lastOpenOf(const std::string& path) {
    for (auto it = report_.files.rbegin(); it != report_.files.rend(); ++it) {
      if (it->path == path) return &*it;
    }
    return nullptr;
  }

  // The values come from the record as it stood when this file was closed, not from the final one,
  // so a later file that changes the same field doesn't alter what is said of this one. A folder
  // keeps the words addFiles gave it.
  void describeTopologyFile(const TraceEvent& close) {
    FileOpen* f = lastOpenOf(close.path);
    if (f == nullptr || f->directory) return;
    const VCodecCPUInfo& r = close.record;
    // A path that no table holds yields an empty name here, so no branch below matches and took
    // stays as it was.
    const std::string table = tables_[close.path];
    if (table == "path_is_big_little") {
      f->took = "is_big_little = " + std::to_string(r.is_big_little) +
                (r.is_big_little == 0 ? " (not big.LITTLE)" : " (big.LITTLE)");
    } else if (table == "path_nr_clusters") {
      f->took = "nr_clusters = " + std::to_string(r.nr_clusters);
    } else if (table == "path_cpus_per_cluster") {
      std::string masks;
      for (int32_t i = 0; i < shownClusters(r); ++i) {
        masks += (i == 0 ? "" : ", ") + std::string("cluster ") + std::to_string(i) + " " +
                 hex(r.cpumask[i]);
      }
      f->took = "masks: " + masks;
    } else if (table == "path_little_cpumask") {
      f->took = "cluster 0 mask " + hex(r.cpumask[0]);
    } else if (table == "path_big_cpumask") {
      f->took = "cluster 1 mask " + hex(r.cpumask[1]);
    }
  }

  // Reads the file again, since the trace keeps the record and not the text. At most 60 characters
  // are quoted, which keeps the reason short.
  std::string fileWords(const std::string& path) {
    const std::optional<std::string> text = readDeviceFile(root_, path);
    if (!text) return "cannot be read";
    const std::string words = collapse(*text);
    return words.empty() ? "is empty" : "holds " + quoted(words.substr(0, 60));
  }

  void fail(const std::string& stage, std::optional<std::string> path,
            std::optional<int32_t> cluster, const std::string& reason) {
    report_.failure = Failure{stage, std::move(path), cluster, reason};
  }

  // Tells three causes apart, in this order: the last file could not be opened, the cluster count
  // is outside 1 to 4, or the two mask files cannot describe the number of clusters. Each test
  // relies on the ones before it having been ruled out.
  void topologyFailure() {
    const VCodecCPUInfo& r = report_.record;
    const FileOpen* last = report_.files.empty() ? nullptr : &report_.files.back();
    if (last != nullptr && !last->opened) {
      const std::string name = shortPath(last->path);
      const std::string table = tables_[last->path];
      const std::string dir = last->path.substr(0, last->path.rfind('/'));
      std::string reason = name + " cannot be opened (" + errnoWords(last->error) + ")";
      // A missing file alone could be one absent node. Only when its folder is missing too is the
      // whole cputopo interface called absent. The folder is a device path, so root_ goes in front
      // of it for access().
      if (last->error == ENOENT && (table == "path_is_big_little" || table == "path_nr_clusters") &&
          access((root_ + dir).c_str(), F_OK) != 0) {
        reason = "this kernel has no cputopo nodes (" + dir +
                 " does not exist); the query cannot describe it";
      } else if (table == "path_little_cpumask") {
        // The general reason built above is appended, so the words first say why this file was
        // needed and then why it could not be used.
        reason = "there is no " + shortPath(devicePath(root_, path_cpus_per_cluster)) +
                 ", so the masks must come from the little and big mask files, and " + reason;
      } else if (table == "path_big_cpumask") {
        reason =
            "the kernel says big.LITTLE and has no per-cluster mask file, so cluster 1's "
            "mask must come from " +
            name + ", which cannot be opened (" + errnoWords(last->error) + ")";
      }
      return fail("topology", last->path, std::nullopt, reason);
    }
    if (r.nr_clusters < 1 || r.nr_clusters > VCODEC_MAX_CLUSTERS) {
      const std::string path = devicePath(root_, path_nr_clusters);
      return fail("topology", path, std::nullopt,
                  shortPath(path) + " " + fileWords(path) + ", so nr_clusters is " +
                      std::to_string(r.nr_clusters) + "; the query describes 1 to 4 clusters");
    }
    const std::string path = last != nullptr ? last->path : "";
    fail("topology", path, std::nullopt,
         "the kernel says big.LITTLE with " + std::to_string(r.nr_clusters) +
             " clusters and has no per-cluster mask file; the little and big mask files "
             "describe two clusters only");
  }

  // The scaling reader opens cluster i's frequency list and its affected-CPU list, both of its
  // first CPU; the last cluster reached is where a failure lies.
  void scalingFiles(const Events& events, bool passed) {
    // Walks the events with k, cluster by cluster. A cluster read in full takes two opens and two
    // closes, so with nothing else in the trace cluster 0 uses events 0 to 3 and cluster 1 starts
    // at event 4. The loop ends early at the cluster where the reader stopped.
    const VCodecCPUInfo& r = report_.record;
    const int32_t clusters = shownClusters(r);
    size_t k = 0;
    for (int32_t i = 0; i < clusters; ++i) {
      const int32_t cpu = firstCpu(r.cpumask[i]);
      const std::string who =
          "CPU " + std::to_string(cpu) + " is cluster " + std::to_string(i) + "'s first CPU; ";
      // Tested before an event is taken: without a path entry there is no open for this cluster,
      // and taking one would shift the remaining events to the wrong cluster.
      if (hasNoFrequencyEntry(r, i)) {
        if (!passed) {
          fail("operating-points", std::nullopt, i,
               who +
                   (cpu >= VCODEC_MAX_CPUS ? "the per-CPU path tables stop at CPU 15"
                                           : "its frequency-list path entry is null") +
                   ", so cpufreq cannot describe cluster " + std::to_string(i));
        }
        return;
      }
      // Frequency list open.
      if (k >= events.size()) return;
      const TraceEvent& open = events[k++];
      addFiles("operating-points", {open});
      if (!open.opened) {
        return fail("operating-points", open.path, i,
                    who + shortPath(open.path) + " cannot be opened (" + errnoWords(open.error) +
                        "), so cpufreq cannot describe cluster " + std::to_string(i));
      }
      // An index and not a reference, because adding the affected-CPU file below can move the
      // vector's storage.
      const size_t freqIndex = report_.files.size() - 1;
      // Affected-CPU list open.
      if (k >= events.size()) return;
      const TraceEvent& affected = events[k++];
      addFiles("operating-points", {affected});
      FileOpen& aff = report_.files.back();
      if (!affected.opened) {
        return fail("operating-points", affected.path, i,
                    who + shortPath(affected.path) + " cannot be opened (" +
                        errnoWords(affected.error) + "), so cpufreq is refused for cluster " +
                        std::to_string(i));
      }
      // This also moves k to the next cluster's first event, so the test for the last cluster
      // reached has to come after it.
      const VCodecCPUInfo atClose = afterBothCloses(events, k, r);
      const bool lastReached = k >= events.size();
      // When the events end here, this cluster is normally the one refused. The exception is a
      // next cluster without a path entry, which leaves no event: if cluster 0 read its values and
      // cluster 1's entry is null, the failure belongs to cluster 1, and the next turn of the loop
      // reports it.
      const bool nextHasNoEntry = i + 1 < clusters && hasNoFrequencyEntry(r, i + 1);
      const std::string lists = listWords(affected.path);
      if (!passed && lastReached && !(nextHasNoEntry && atClose.nr_opps[i] > 0)) {
        aff.took = lists;
        aff.took += ": CPU " + std::to_string(cpu) + " is not among them";
        std::string reason = who + shortPath(affected.path);
        reason += " " + lists + ", so cpufreq is refused for cluster " + std::to_string(i);
        return fail("operating-points", affected.path, i, reason);
      }
      aff.took = lists + ": CPU " + std::to_string(cpu) + " is among them";
      report_.files[freqIndex].took = values(atClose, i);
    }
  }

  static bool hasNoFrequencyEntry(const VCodecCPUInfo& r, int32_t cluster) {
    return entryOf(path_scaling_available_frequencies, firstCpu(r.cpumask[cluster]),
                   VCODEC_MAX_CPUS) == nullptr;
  }

  // Moves past the affected-CPU list's and the frequency list's closes; the record at the
  // second holds what the cluster read.
  static VCodecCPUInfo afterBothCloses(const Events& events, size_t& k, const VCodecCPUInfo& r) {
    // Starts from the final record, which is what the caller gets if the events hold no close.
    // Stopping right after the second close leaves k on the next cluster's open.
    VCodecCPUInfo atClose = r;
    int closes = 0;
    while (k < events.size() && closes < 2) {
      if (events[k].kind == TraceEvent::kClose) {
        ++closes;
        atClose = events[k].record;
      }
      ++k;
    }
    return atClose;
  }

  // One word gets "only": "4" becomes "lists 4 only" and "0 1 2 3" becomes "lists 0 1 2 3". A file
  // that cannot be read is worded like an empty one.
  std::string listWords(const std::string& path) {
    const std::optional<std::string> text = readDeviceFile(root_, path);
    const std::string words = text ? collapse(*text) : "";
    if (words.empty()) return "lists no CPU";
    const bool one = words.find(' ') == std::string::npos;
    return "lists " + words + (one ? " only" : "");
  }

  // The capacity stage asks getProcessor about each cluster's CPUs from its lowest, up to the
  // first that gives a model.
  void capacityFiles(const Events& events) {
    std::vector<const TraceEvent*> opens;
    for (const TraceEvent& e : events) {
      if (e.kind == TraceEvent::kOpen) {
        // Added at once, so the tail of report_.files lines up with opens until the lookup's model
        // event arrives.
        addFiles("capacity", {e});
        opens.push_back(&e);
        continue;
      }
      if (e.kind != TraceEvent::kModel) continue;
      // Every open since the previous lookup belongs to this one.
      const size_t count = opens.size();
      for (size_t k = 0; k < count; ++k) {
        // The lookup's files are the last count entries: with 7 files and count 2 these are
        // files[5] and files[6].
        FileOpen& f = report_.files[report_.files.size() - count + k];
        if (!f.opened || f.directory) continue;
        // Only the last open of a lookup can be the source of the model. An earlier one gave none,
        // or the lookup would not have gone on to another file.
        f.took = "CPU " + std::to_string(e.cpu) + ": " +
                 (e.model != -1 && k + 1 == count ? "model " + std::to_string(e.model)
                  : k + 1 < count                 ? "no model, so the device tree decides"
                                                  : "no model");
      }
      // Stored even when the lookup opened no file, since capacityFailure counts lookups to find
      // the failing cluster.
      lookups_.push_back({e.cpu, e.model});
      opens.clear();
    }
  }

  void capacityFailure() {
    const VCodecCPUInfo& r = report_.record;
    if (r.nr_clusters < 1 || r.nr_clusters > VCODEC_MAX_CLUSTERS) return;
    // Replays the lookups against the masks. With masks 0x0f and 0xf0 and lookups for CPU 0 with a
    // model, then CPUs 4 to 7 without one, cluster 0 takes the first and cluster 1 takes the other
    // four and is the one that failed.
    size_t k = 0;
    for (int32_t i = 0; i < r.nr_clusters; ++i) {
      const std::vector<int32_t> cpus = cpusOf(r.cpumask[i]);
      bool found = false;
      for (size_t tried = 0; tried < cpus.size() && k < lookups_.size(); ++tried) {
        const int32_t model = lookups_[k++].second;
        if (model != -1) {
          found = true;
          break;
        }
      }
      if (found) continue;
      const std::string name = "cluster " + std::to_string(i) + " (" + cpuWords(r.cpumask[i]) + ")";
      // A cluster with an empty mask takes no lookup, so no file can be blamed and the failure has
      // no path.
      if (cpus.empty()) {
        return fail("capacity", std::nullopt, i,
                    "cluster " + std::to_string(i) +
                        " has no CPU in its mask, so nothing can "
                        "give its core model");
      }
      const std::optional<std::string> path =
          report_.files.empty() ? std::nullopt : std::optional(report_.files.back().path);
      return fail(
          "capacity", path, i,
          "no CPU of " + name + " gives a core model the library knows: " + whyOfCpus(cpus));
    }
  }

  // Per CPU, grouped where the words are the same.
  std::string whyOfCpus(const std::vector<int32_t>& cpus) {
    // A list and not a map, so the groups keep the order in which the CPUs first show them. If
    // CPUs 4 and 5 share one reason and 6 and 7 another, the result reads "CPUs 4-5: ...; CPUs
    // 6-7: ...".
    std::vector<std::pair<std::string, uint32_t>> groups;
    for (int32_t cpu : cpus) {
      const CpuFacts facts = factsOf(cpu);
      auto it = std::find_if(groups.begin(), groups.end(),
                             [&](const auto& g) { return g.first == facts.why; });
      if (it == groups.end()) {
        groups.push_back({facts.why, 0});
        // push_back may have moved the storage, which makes the old iterator invalid, so it is set
        // again.
        it = groups.end() - 1;
      }
      // Shifting a 32-bit value by 32 or more is undefined, hence the bound.
      if (cpu < 32) it->second |= 1u << cpu;
    }
    std::string out;
    for (const auto& [why, mask] : groups) {
      out += (out.empty() ? "" : "; ") + cpuWords(mask) + ": " + why;
    }
    return out;
  }

  // The query itself, through the table as a codec calls it.
  void checkAgainstQuery() {
    jpeg_oal_funcs oal;
    if (jpeg_queryOAL(JPEG_OAL_VERSION, JPEG_OAL_FUNCS_SIZE, &oal) != 0) {
      report_.walk_mismatch = "the library refused the service table";
      return;
    }
    VCodecCPUInfo record;
    // The query gets a record full of 0x5A where the stages got zeros. A byte the query leaves
    // unwritten keeps 0x5A and shows up in the comparison below, so this also checks that the
    // query clears the record itself.
    memset(&record, 0x5A, sizeof record);
    Events events;
    int32_t result;
    {
      Trace trace(root_, &record);
      result = oal.oal_query_cpu_info(&record);
      events = trace.take();
    }
    std::vector<std::pair<std::string, bool>> queryOpens;
    std::vector<std::pair<std::string, bool>> walkOpens;
    for (const TraceEvent& e : events) {
      if (e.kind == TraceEvent::kOpen) queryOpens.push_back({e.path, e.opened});
    }
    for (const FileOpen& f : report_.files) walkOpens.push_back({f.path, f.opened});
    // The checks go from result to record to opened files, and the first difference is the one
    // reported. Failed runs are compared too, so both must also leave the same bytes after a
    // failure.
    if (result != report_.result) {
      report_.walk_mismatch = "the query returned " + std::to_string(result) +
                              ", the stages one by one " + std::to_string(report_.result);
    } else if (memcmp(&record, &report_.record, sizeof record) != 0) {
      report_.walk_mismatch = "the query's record differs from the one the stages left";
    } else if (queryOpens != walkOpens) {
      report_.walk_mismatch = "the query opened other files than the stages one by one";
    }
  }

  // The CPUs worth describing: those the kernel calls possible, those /proc/cpuinfo lists,
  // and those of the clusters.
  std::vector<int32_t> cpuNumbers() {
    // Must first be called after walk(), since the list is kept and includes the record's
    // clusters. The set sorts the CPUs and drops duplicates: "possible" with 0-7 and cpuinfo with
    // 0-3 give 0 to 7 once each.
    if (!cpuNumbers_.empty()) return cpuNumbers_;
    std::set<int32_t> cpus;
    if (const auto possible = readDeviceFile(root_, kCpuRoot + "possible")) {
      for (int32_t cpu : parseCpuList(*possible)) cpus.insert(cpu);
    }
    for (const auto& [cpu, block] : cpuinfo()) cpus.insert(cpu);
    const VCodecCPUInfo& r = report_.record;
    for (int32_t i = 0; i < shownClusters(r); ++i) {
      for (int32_t cpu : cpusOf(r.cpumask[i])) cpus.insert(cpu);
    }
    cpuNumbers_.assign(cpus.begin(), cpus.end());
    return cpuNumbers_;
  }

  const std::map<int32_t, CpuinfoBlock>& cpuinfo() {
    // The optional tells "not read yet" from "read, but nothing found", so an empty result isn't
    // read again. The table entry may already hold root, so it is turned back into a device path
    // before root_ is passed beside it.
    if (!cpuinfo_) cpuinfo_ = readCpuinfo(root_, devicePath(root_, path_cpuinfo));
    return *cpuinfo_;
  }

  void describeCpus() {
    for (int32_t cpu : cpuNumbers()) report_.cpus.push_back(factsOf(cpu));
  }

  // What getProcessor gives for one CPU, and from which file, as its opens show.
  CpuFacts factsOf(int32_t cpu) {
    // Facts already in the Report are reused, which saves another getProcessor call with its file
    // opens.
    for (const CpuFacts& f : report_.cpus) {
      if (f.cpu == cpu) return f;
    }
    CpuFacts facts;
    facts.cpu = cpu;
    const auto block = cpuinfo().find(cpu);
    if (block != cpuinfo().end()) {
      facts.implementer = block->second.implementer;
      facts.part = block->second.part;
    }
    if (facts.part) facts.part_name = partName(facts.implementer.value_or(0), *facts.part);
    Events events;
    {
      // No record takes part in a single lookup, so the trace gets none; just the opens are used
      // here.
      Trace trace(root_, nullptr);
      facts.model = getProcessor(cpu);
      events = trace.take();
    }
    const TraceEvent* cpuinfoOpen = nullptr;
    const TraceEvent* treeOpen = nullptr;
    for (const TraceEvent& e : events) {
      if (e.kind != TraceEvent::kOpen) continue;
      // An open whose path is in the compatible table is the device tree's; any other is taken as
      // /proc/cpuinfo. The pointers stay valid because events is not changed after this.
      if (tables_[e.path] == "path_cpu_compatible") {
        treeOpen = &e;
      } else {
        cpuinfoOpen = &e;
      }
    }
    const std::string part = partWords(facts);
    // A model without a device-tree open can only have come from /proc/cpuinfo. Once the tree was
    // opened, cpuinfo had not settled it, and the words below start with the reason for that.
    if (facts.model != -1 && treeOpen == nullptr) {
      facts.model_from = "cpuinfo";
      facts.why = "/proc/cpuinfo gives " + (part.empty() ? "its part" : part);
      return facts;
    }
    const std::string first = cpuinfoWords(facts, cpuinfoOpen, block != cpuinfo().end());
    if (treeOpen != nullptr && treeOpen->opened && facts.model != -1) {
      facts.model_from = "device-tree";
      facts.why = first + "; the device tree names " + quoted(compatibleText(treeOpen->path));
      return facts;
    }
    facts.why = first + ", and " + treeWords(cpu, treeOpen);
    return facts;
  }

  static std::string partWords(const CpuFacts& facts) {
    if (!facts.part) return "";
    return "part " + hex(*facts.part, 3) +
           (facts.part_name.empty() ? "" : " (" + facts.part_name + ")");
  }

  // Why /proc/cpuinfo gave this CPU no model.
  static std::string cpuinfoWords(const CpuFacts& facts, const TraceEvent* open, bool listed) {
    // The tests follow the path of a read and stop at the first obstacle. The folder comes first
    // because a folder does open and would otherwise pass the next test.
    if (open != nullptr && open->directory) {
      return "/proc/cpuinfo is a folder, so nothing can be read from it";
    }
    if (open == nullptr || !open->opened) {
      return "/proc/cpuinfo cannot be opened" +
             (open != nullptr ? " (" + errnoWords(open->error) + ")" : "");
    }
    if (!listed) return "/proc/cpuinfo has no processor line for this CPU";
    if (!facts.part) return "/proc/cpuinfo has no CPU part line for this CPU";
    return partWords(facts) + " maps to no model in the library's table";
  }

  // The first string of a device-tree compatible list.
  std::string compatibleText(const std::string& path) {
    // A compatible property holds strings separated by NUL: "arm,cortex-a78", NUL, "arm,armv8"
    // gives "arm,cortex-a78". Without a NUL the whole text is used.
    const std::optional<std::string> text = readDeviceFile(root_, path);
    return collapse(text ? text->substr(0, text->find('\0')) : "");
  }

  // Why the device tree gave this CPU no model either.
  std::string treeWords(int32_t cpu, const TraceEvent* open) {
    // Three cases: the file opened but gave no model, the open failed, or there was no open. In
    // the last case the CPU lies outside the table or its entry is null.
    if (open != nullptr && open->opened) {
      const std::string compatible = compatibleText(open->path);
      return compatible.empty()
                 ? "its device-tree string is empty"
                 : "its device-tree string " + quoted(compatible) + " gives no Cortex-A number";
    }
    if (open != nullptr) {
      return "its device-tree file cannot be opened (" + errnoWords(open->error) + ")";
    }
    if (cpu < 0 || cpu >= VCODEC_MAX_CPUS) return "CPUs above 15 have no device-tree entry";
    return "its device-tree path entry is null";
  }

  // The kernel's cpufreq policies and capacities beside the library's clusters and ranks.
  void compareWithKernel() {
    const VCodecCPUInfo& r = report_.record;
    KernelView& k = report_.kernel;
    // After a topology failure the masks may be incomplete, so nothing is compared. After a
    // failure in a later stage the clusters are still compared, but the ranks are not.
    if (report_.result == VCODEC_CPUINFO_ERR_TOPOLOGY) return;
    const int32_t n = shownClusters(r);
    std::vector<uint32_t> policies;
    for (const KernelCpu& c : k.cpus) {
      if (!c.related_cpus) continue;
      uint32_t mask = 0;
      for (int32_t cpu : parseCpuList(*c.related_cpus)) {
        if (cpu >= 0 && cpu < 32) mask |= 1u << cpu;
      }
      // The CPUs of one policy repeat the same list, so each mask is kept once: eight CPUs in two
      // policies of four give 0x0f and 0xf0.
      if (mask != 0 && std::find(policies.begin(), policies.end(), mask) == policies.end()) {
        policies.push_back(mask);
      }
    }
    for (uint32_t policy : policies) {
      bool match = false;
      for (int32_t i = 0; i < n; ++i) match = match || r.cpumask[i] == policy;
      if (!match) {
        k.disagreements.push_back("the cpufreq policy of " + cpuWords(policy) +
                                  " (related_cpus) is not one of the library's clusters");
      }
    }
    // Without any policy the kernel offers nothing to compare with, so the clusters are not
    // reported as unmatched.
    for (int32_t i = 0; i < n && !policies.empty(); ++i) {
      if (std::find(policies.begin(), policies.end(), r.cpumask[i]) == policies.end()) {
        k.disagreements.push_back("cluster " + std::to_string(i) + " (" + cpuWords(r.cpumask[i]) +
                                  ") matches no cpufreq policy (related_cpus)");
      }
    }
    if (report_.result != 0 || n < 2) return;
    compareRanks("cpu_capacity", [](const KernelCpu& c) { return c.cpu_capacity; });
    compareRanks("cpuinfo_max_freq", [](const KernelCpu& c) { return c.cpuinfo_max_freq; });
  }

  // Compares the order of the clusters, not the sizes, since ranks and kernel values use different
  // scales. Get picks an optional field of a KernelCpu, and file is the name used for it in the
  // words.
  template <typename Get>
  void compareRanks(const std::string& file, Get get) {
    const VCodecCPUInfo& r = report_.record;
    std::vector<std::optional<int64_t>> top(static_cast<size_t>(r.nr_clusters));
    for (int32_t i = 0; i < r.nr_clusters; ++i) {
      for (const KernelCpu& c : report_.kernel.cpus) {
        const std::optional<int64_t> v = get(c);
        if (c.cpu < 0 || c.cpu >= 32 || ((r.cpumask[i] >> c.cpu) & 1u) == 0 || !v) continue;
        // A cluster counts with the highest value among its CPUs. CPUs without a value are passed
        // over, and a cluster where none has one stays empty and is left out of the pairs.
        top[i] = std::max(top[i].value_or(*v), *v);
      }
    }
    for (int32_t a = 0; a < r.nr_clusters; ++a) {
      for (int32_t b = a + 1; b < r.nr_clusters; ++b) {
        if (!top[a] || !top[b]) continue;
        const int32_t ra = r.capacity[a];
        const int32_t rb = r.capacity[b];
        const int64_t ka = *top[a];
        const int64_t kb = *top[b];
        std::string words = "clusters " + std::to_string(a) + " and " + std::to_string(b);
        // Equal ranks with different values disagree, as do opposite orders: ranks 1 and 2 with
        // values 1024 and 512 are reported. Different ranks with equal values are not.
        if (ra == rb && ka != kb) {
          words += " share rank " + std::to_string(ra);
        } else if ((ra < rb && ka > kb) || (ra > rb && ka < kb)) {
          words += " rank " + std::to_string(ra) + " and " + std::to_string(rb);
        } else {
          continue;
        }
        words += ", but " + file + " gives " + std::to_string(ka) + " and " + std::to_string(kb);
        report_.kernel.disagreements.push_back(words);
      }
    }
  }

  std::string root_;
  // Looked up with [], which adds an empty name for an unknown path, so the methods that use it
  // cannot be const.
  std::map<std::string, std::string> tables_;
  Report report_;
  std::vector<std::pair<int32_t, int32_t>> lookups_;  // the capacity stage's (CPU, model)
  std::vector<int32_t> cpuNumbers_;
  std::optional<std::map<int32_t, CpuinfoBlock>> cpuinfo_;
  std::map<std::string, std::string> captured_;  // path -> status other than copied or missing
};

}  // namespace

// Each call builds a new Explainer, so the CPU numbers, cpuinfo blocks and capture list kept
// inside belong to this root alone.
Report explainDevice(const std::string& root) { return Explainer(root).run(); }
