// SPDX-License-Identifier: Apache-2.0
#include "phone/verify.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "facts/identity.h"
#include "facts/paths.h"
#include "files/printable.h"
#include "files/tree.h"
#include "jpeg_oal.h"
#include "phone/base64.h"
#include "phone/phone_session.h"
#include "phone/probe.h"
#include "plan/kit.h"
#include "print/output.h"
#include "print/words.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kPrefix = "oal-cpuinfo: verify: ";
// The probe's timeout on the phone, and the session's for getprop too.
constexpr int kProbeSeconds = 30;

// The deepest a JSON document verify reads may nest: more than kit.json and the probe's answer
// need, and few enough that no parser, printer or comparison recurses far.
constexpr int kDocumentDepth = 16;

// Whether v is an integer from least to most, whichever JSON number type holds it.
bool isInt(const Json& v, int64_t least, int64_t most) {
  if (!v.is_number_integer()) return false;
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= static_cast<uint64_t>(most);
  const int64_t n = v.get<int64_t>();
  return n >= least && n <= most;
}

bool isInt32(const Json& v) { return isInt(v, INT32_MIN, INT32_MAX); }

// Whether an object has exactly these keys.
bool hasKeys(const Json& v, std::initializer_list<const char*> keys) {
  return v.is_object() && v.size() == keys.size() &&
         std::ranges::all_of(keys, [&](const char* k) { return v.contains(k); });
}

// Whether c is one cluster of a record, as the probe prints it.
bool isCluster(const Json& c) {
  if (!hasKeys(c, {"cpumask", "nr_cpus", "nr_opps", "opp_table", "capacity"})) return false;
  const Json& opps = c["opp_table"];
  return isInt(c["cpumask"], 0, UINT32_MAX) && isInt(c["nr_cpus"], 0, VCODEC_MAX_CPUS) &&
         isInt(c["nr_opps"], 0, VCODEC_MAX_OPP_NUM) && isInt32(c["capacity"]) && opps.is_array() &&
         opps.size() <= VCODEC_MAX_OPP_NUM &&
         std::ranges::all_of(opps, [](const Json& f) { return isInt32(f); });
}

}  // namespace

std::optional<Json> parseBounded(const std::string& text, bool& tooDeep) {
  tooDeep = false;
  // Counted before parsing: nlohmann's parser is iterative, but dump and the destructor of a
  // deep value recurse.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kDocumentDepth) {
        tooDeep = true;
        return std::nullopt;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

bool isRecord(const Json& record) {
  if (!hasKeys(record, {"nr_clusters", "is_big_little", "clusters"})) return false;
  const Json& clusters = record["clusters"];
  return isInt32(record["nr_clusters"]) && isInt32(record["is_big_little"]) &&
         clusters.is_array() && clusters.size() <= VCODEC_MAX_CLUSTERS &&
         std::ranges::all_of(clusters, [](const Json& c) { return isCluster(c); });
}

namespace {

bool libraryPath(const std::string& path) {
  return std::ranges::any_of(
      libraryEntries(), [&](const PathEntry& e) { return e.path != nullptr && path == e.path; });
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

std::string valueWords(const Json& v) { return v.dump(); }

std::string differenceAt(const std::string& path, const Json& a, const Json& b);

std::string valuesDiffer(const std::string& path, const Json& a, const Json& b) {
  return path + ": the phone has " + valueWords(a) + ", kit.json " + valueWords(b);
}

std::string objectDifference(const std::string& path, const Json& a, const Json& b) {
  for (const auto& [key, value] : a.items()) {
    std::string at = path;
    at += ".";
    at += key;
    if (!b.contains(key)) return at + ": kit.json has none";
    std::string d = differenceAt(at, value, b.at(key));
    if (!d.empty()) return d;
  }
  for (const auto& [key, value] : b.items()) {
    std::string at = path;
    at += ".";
    at += key;
    if (!a.contains(key)) return at + ": the phone has none";
  }
  return "";
}

std::string arrayDifference(const std::string& path, const Json& a, const Json& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    std::string at = path;
    at += "[";
    at += std::to_string(i);
    at += "]";
    std::string d = differenceAt(at, a[i], b[i]);
    if (!d.empty()) return d;
  }
  if (a.size() == b.size()) return "";
  return path + ": the phone has " + std::to_string(a.size()) + " entries, kit.json " +
         std::to_string(b.size());
}

// Walks two values in step; path names where they stand. Numbers compare by value, whatever
// their JSON type.
std::string differenceAt(const std::string& path, const Json& a, const Json& b) {
  if ((a.is_structured() || b.is_structured()) && a.type() != b.type()) {
    return valuesDiffer(path, a, b);
  }
  if (a.is_object()) return objectDifference(path, a, b);
  if (a.is_array()) return arrayDifference(path, a, b);
  return a == b ? "" : valuesDiffer(path, a, b);
}

}  // namespace

FrameBody verifyScriptBody(const std::vector<std::string>& kitPaths,
                           const std::vector<std::string>& probeAbis) {
  FrameBody body;
  // What the probe runs on and as, asked where it runs.
  body.run(kItemAbi, "getprop ro.product.cpu.abi");
  body.run(kItemAbiList, "getprop ro.product.cpu.abilist");
  body.run(kItemDomain, "id -Z");
  // A session that was cut leaves its folder; every verify first removes those.
  body.shell(
      "set +f\n"
      "for oal_f in /data/local/tmp/oal-verify.*; do\n"
      "if [ -d \"$oal_f\" ]; then rm -rf \"$oal_f\"; fi\n"
      "done\n"
      "set -f\n");
  // The phone takes the probe only where it can execute it, by the rule of probeFits; the
  // ABIs are the tool's own names, never the phone's words.
  std::string gate =
      "oal_g=\n"
      "oal_q=\",$(getprop ro.product.cpu.abilist),$(getprop ro.product.cpu.abi),\"\n";
  for (const std::string& abi : probeAbis) {
    gate += "case \"$oal_q\" in *," + abi + ",*) oal_g=1 ;; esac\n";
  }
  body.shell(gate +
             "if [ -n \"$oal_b\" ] && [ -n \"$oal_g\" ]; then\n"
             "oal_recv() {\n"
             "while read -r oal_l; do [ \"$oal_l\" = . ] && break; print -r -- \"$oal_l\"; done |"
             " base64 -d > \"$1\"\n"
             "}\n"
             "oal_w=$(mktemp -d /data/local/tmp/oal-verify.XXXXXX)\n"
             "if [ -n \"$oal_w\" ]; then\n");
  body.run(kItemFolder, "echo \"$oal_w\"");
  std::string received =
      "oal_recv \"$oal_w/oal-probe\"\n"
      "chmod 700 \"$oal_w/oal-probe\"\n";
  for (const std::string& path : kitPaths) {
    received += "mkdir -p \"$oal_w/kit" + path.substr(0, path.rfind('/')) + "\"\n";
    received += "oal_recv \"$oal_w/kit" + path + "\"\n";
  }
  body.shell(received);
  const std::string overlay = kitPaths.empty() ? "" : " --overlay \"$oal_w/kit\"";
  // The probe's own words on standard error come back with its status.
  body.runTimedInBase64(kItemProbe, kProbeSeconds, "\"$oal_w/oal-probe\"" + overlay);
  body.shell(
      "rm -rf \"$oal_w\"\n"
      "fi\n"
      "fi\n");
  return body;
}

namespace {

// One session, its failure said in adb's words.
std::optional<PhoneAnswer> session(const VerifyRequest& request, const FrameBody& body,
                                   const PhoneInput& payload) {
  const auto [factor1, factor2] = phoneMarkerFactors();
  const PhoneScript script = phoneSessionScript(body, factor1, factor2, payload != nullptr);
  PhoneLimits limits = PhoneLimits::fromEnvironment();
  limits.deadline_seconds = std::min(limits.deadline_seconds, 300.0);
  limits.item_seconds = kProbeSeconds;
  limits.default_cap = size_t{1} << 20;
  PhoneAnswer answer = payload != nullptr
                           ? streamPhoneSession(request.serial, script, payload, limits)
                           : runPhoneSession(request.serial, script, std::string(), limits);
  if (answer.ended) return answer;
  fprintf(stderr, "%s%s\n", kPrefix, answer.reason.c_str());
  return std::nullopt;
}

// A kit is outside input: each file is read as a tree's, with the kit's folder as the root, so
// that no link in it sends a file of this machine to the phone.
bool readKitFile(const std::string& dir, const std::string& name, std::string& bytes,
                 std::string& why) {
  const TreeRead r = readTreeFile(dir, name);
  const std::string file = printable(dir + "/" + name);
  if (r.leaves) {
    why = file + " is a link that leaves the kit";
  } else if (r.too_large) {
    why = file + " is larger than 1 MiB, more than the library reads of a file";
  } else if (r.directory || r.special) {
    why = file + " is not a regular file";
  } else if (!r.ok) {
    why = file + " cannot be read" + (r.error != 0 ? ": " + std::string(strerror(r.error)) : "");
  }
  bytes = r.bytes;
  return r.ok;
}

// Why kit.json is not a kit's, to follow its name, or "".
std::string kitShapeProblem(const Json& j) {
  const auto schema = j.is_object() ? j.find("schema") : j.end();
  if (!j.is_object() || schema == j.end() || *schema != kKitSchema || !j.contains("expected") ||
      !j["expected"].is_object() || !j.contains("entries") || !j["entries"].is_array()) {
    return " is not a kit of schema " + kKitSchema;
  }
  const Json& expected = j["expected"];
  if (!expected.contains("record") || !isRecord(expected["record"])) {
    return "'s expected record is not a record";
  }
  if (!expected.contains("result") || !isInt32(expected["result"])) {
    return "'s expected result is not a number";
  }
  return "";
}

}  // namespace

std::optional<VerifyKit> readVerifyKit(const std::string& dir, std::string& why) {
  std::string text;
  if (!readKitFile(dir, "kit.json", text, why)) {
    why = printable(dir) + " holds no readable kit.json (" + why + ")";
    return std::nullopt;
  }
  bool tooDeep = false;
  const std::optional<Json> parsed = parseBounded(text, tooDeep);
  if (tooDeep) {
    why = printable(dir) +
          "/kit.json nests deeper than a kit, so its expected record is not a record";
    return std::nullopt;
  }
  const Json j = parsed ? *parsed : Json();
  if (const std::string problem = kitShapeProblem(j); !problem.empty()) {
    why = printable(dir) + "/kit.json" + problem;
    return std::nullopt;
  }
  const Json& expected = j["expected"];
  VerifyKit kit;
  kit.expected = Json({{"result", expected["result"]}, {"record", expected["record"]}}).dump();
  for (const Json& e : j["entries"]) {
    const auto at = e.is_object() ? e.find("kernel_path") : e.end();
    const std::string path =
        e.is_object() && at != e.end() && at->is_string() ? at->get<std::string>() : "";
    if (!libraryPath(path)) {
      why = printable(dir) + "/kit.json names a kernel path that no entry of the library holds: " +
            printable(path.substr(0, 120));
      return std::nullopt;
    }
    if (std::any_of(kit.files.begin(), kit.files.end(),
                    [&](const auto& f) { return f.first == path; })) {
      continue;
    }
    std::string bytes;
    if (!readKitFile(dir, "files" + path, bytes, why)) return std::nullopt;
    kit.files.push_back({path, bytes});
  }
  return kit;
}

PhoneInput verifyPayload(int probeFd, const VerifyKit* kit) {
  // Whole lines of base64 a piece: 57 bytes make one line of 76 characters.
  constexpr size_t kPiece = size_t{57} << 10;
  auto probeDone = std::make_shared<bool>(false);
  auto next = std::make_shared<size_t>(0);
  return [=](std::string& piece) {
    if (!*probeDone) {
      std::string bytes(kPiece, '\0');
      size_t got = 0;
      while (got < kPiece) {
        const ssize_t n = read(probeFd, bytes.data() + got, kPiece - got);
        if (n < 0 && errno == EINTR) continue;
        // A read that fails ends the probe short: the phone then cannot run it, and says so.
        if (n <= 0) break;
        got += size_t(n);
      }
      bytes.resize(got);
      piece = base64Lines(bytes);
      if (got < kPiece) {
        piece += ".\n";
        *probeDone = true;
      }
      return true;
    }
    if (kit == nullptr || *next >= kit->files.size()) return false;
    piece = base64Lines(kit->files[(*next)++].second) + ".\n";
    return true;
  };
}

std::string firstDifference(const Json& phone, const Json& expected) {
  std::string d = differenceAt("", phone, expected);
  if (!d.empty() && d[0] == '.') d.erase(0, 1);
  return d;
}

namespace {

// An item's text without its line end; "" for an item the phone did not give or that failed.
std::string itemText(const PhoneAnswer& answer, const char* id) {
  const auto item = answer.items.find(id);
  if (item == answer.items.end() || item->second.status != 0) return "";
  return trimmed(item->second.bytes);
}

std::string abiOf(const PhoneAnswer& answer) { return itemText(answer, kItemAbi); }

// The probe for the phone's ABI, asked in a session of its own; "" when there is none, or
// when the phone's ABI list says the library cannot load there, said.
std::string pickProbe(const VerifyRequest& request, std::string& abi) {
  FrameBody body;
  body.run(kItemAbi, "getprop ro.product.cpu.abi");
  body.run(kItemAbiList, "getprop ro.product.cpu.abilist");
  const std::optional<PhoneAnswer> asked = session(request, body, nullptr);
  if (!asked) return "";
  abi = abiOf(*asked);
  const auto list = asked->items.find(kItemAbiList);
  const Arm64Fact arm64 =
      arm64Of(list == asked->items.end() ? std::nullopt
                                         : std::optional<std::string>(trimmed(list->second.bytes)),
              std::nullopt);
  if (arm64.ok == false) {
    fprintf(stderr, "%s%s\n", kPrefix, printable(arm64Words(arm64)).c_str());
    return "";
  }
  std::string probe = abi.empty() ? "" : probeForAbi(abi);
  if (probe.empty()) {
    fprintf(stderr,
            "%sthe phone's ABI is %s, and there is no probe for it here; give one with "
            "--probe FILE\n",
            kPrefix, abi.empty() ? "not said" : printable(abi).c_str());
  }
  return probe;
}

// The probe opened for reading, or -1 when it is not a regular file of at most 64 MiB.
int openProbe(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (off_t{64} << 20))) {
    close(fd);
    return -1;
  }
  return fd;
}

// The probe's report from the session's answer, or why there is none, said.
std::optional<Json> probeReport(const PhoneAnswer& answer) {
  if (answer.encoding != kEncodingBase64) {
    fprintf(stderr,
            "%sthe phone has no toybox base64 (Android 7 and later have it), so the probe "
            "cannot be sent\n",
            kPrefix);
    return std::nullopt;
  }
  const auto ran = answer.items.find(kItemProbe);
  if (ran == answer.items.end()) {
    fprintf(stderr, "%sthe phone could not make a folder below /data/local/tmp\n", kPrefix);
    return std::nullopt;
  }
  const PhoneItem& p = ran->second;
  bool tooDeep = false;
  const std::optional<Json> parsed = parseBounded(p.bytes, tooDeep);
  if (tooDeep) {
    fprintf(stderr, "%sthe probe's answer is not a record\n", kPrefix);
    return std::nullopt;
  }
  Json out = parsed ? *parsed : Json();
  if (!out.is_object() || !out.contains("record") || !out.contains("result")) {
    const std::string words = printable(trimmed(p.error));
    fprintf(stderr, "%sthe probe did not run on the phone (exit status %d)%s%s\n", kPrefix,
            p.status, words.empty() ? "" : ": ", words.c_str());
    return std::nullopt;
  }
  if (!isRecord(out["record"]) || !isInt32(out["result"])) {
    fprintf(stderr, "%sthe probe's answer is not a record\n", kPrefix);
    return std::nullopt;
  }
  return out;
}

}  // namespace

int runVerify(const VerifyRequest& request) {
  std::optional<VerifyKit> kit;
  if (!request.kit.empty()) {
    std::string why;
    kit = readVerifyKit(request.kit, why);
    if (!kit) {
      fprintf(stderr, "%s%s\n", kPrefix, why.c_str());
      return 2;
    }
  }
  std::string abi;
  std::string probePath = request.probe;
  if (probePath.empty()) {
    probePath = pickProbe(request, abi);
    if (probePath.empty()) return 1;
  }
  const Fd probe(openProbe(probePath));
  if (probe.get() < 0) {
    fprintf(stderr, "%scannot read the probe %s\n", kPrefix, probePath.c_str());
    return 2;
  }
  // The header alone, read where it lies: the probe is sent from its start as it streams.
  std::string header(64, '\0');
  const ssize_t got = pread(probe.get(), header.data(), header.size(), 0);
  header.resize(got > 0 ? size_t(got) : 0);
  const ProbeElf elf = probeElf(header);
  if (!elf.elf) {
    fprintf(stderr, "%s%s\n", kPrefix, printable(probeNotElfWords(probePath)).c_str());
    return 2;
  }
  std::vector<std::string> paths;
  if (kit) {
    for (const auto& [path, bytes] : kit->files) paths.push_back(path);
  }
  const std::optional<PhoneAnswer> answer =
      session(request, verifyScriptBody(paths, elf.abis),
              verifyPayload(probe.get(), kit ? &*kit : nullptr));
  if (!answer) return 1;
  abi = abiOf(*answer);
  const std::string abiList = itemText(*answer, kItemAbiList);
  if (!probeFits(elf, abi, abiList)) {
    fprintf(stderr, "%s%s\n", kPrefix, printable(probeMismatchWords(elf, abi)).c_str());
    return 1;
  }
  const std::optional<Json> out = probeReport(*answer);
  if (!out) return 1;
  VerifyReport report;
  report.abi = abi;
  report.ran_as = itemText(*answer, kItemDomain);
  report.from = itemText(*answer, kItemFolder);
  report.kit = request.kit;
  report.result = out->at("result").get<int32_t>();
  report.record = out->at("record").dump();
  report.expected = kit ? kit->expected : "null";
  if (kit) {
    report.difference = firstDifference({{"result", report.result}, {"record", out->at("record")}},
                                        Json::parse(kit->expected));
  }
  if (request.json) {
    printVerifyJson(stdout, report);
  } else {
    printVerifyText(stdout, report);
  }
  return report.result == 0 && report.difference.empty() ? 0 : 1;
}
