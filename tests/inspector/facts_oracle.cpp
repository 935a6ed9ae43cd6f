// SPDX-License-Identifier: Apache-2.0
// Checks explain's facts against the library itself: the opens of a query seen through this
// program's own fopen, each CPU's model from getProcessor, and its /proc/cpuinfo and device-tree
// facts from a plain reading of the rules the library follows (every line scanned, no shortcut).
//   facts_oracle TREE -- TOOL...                 one tree
//   facts_oracle --generated SEED N DIR -- TOOL...  N trees made below DIR from SEED
// Prints the first difference and exits 1; 0 when every fact agrees.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "jpeg_oal.h"
#include "scoped_paths.h"
#include "support/interpose.h"
#include "support/program_output.h"

namespace {

using Json = nlohmann::json;

struct Open {
  std::string path;
  int error;
};

bool watching = false;
std::string watchedRoot;
std::vector<Open> opens;

std::string devicePath(const char* path) {
  std::string p = path;
  if (p.compare(0, watchedRoot.size(), watchedRoot) == 0) p.erase(0, watchedRoot.size());
  return p;
}

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" FILE* fopen(const char* path, const char* mode) {
  static const auto real = nextDefinition<FILE* (*)(const char*, const char*)>("fopen");
  FILE* file = real(path, mode);
  const int error = errno;
  if (watching) opens.push_back({devicePath(path), file != nullptr ? 0 : error});
  errno = error;
  return file;
}

namespace {

std::string errnoName(int error) {
  const char* name = error != 0 ? strerrorname_np(error) : nullptr;
  return name != nullptr ? name : "";
}

std::string jsonText(const Json& value) { return value.is_null() ? "" : value.get<std::string>(); }

int32_t modelForPart(int64_t part) {
  switch (part) {
    case 0xc07: return 7;
    case 0xd03: return 53;
    case 0xd04: return 35;
    case 0xd05: return 55;
    case 0xd09: return 73;
    case 0xd0a: return 75;
    case 0xd0b: return 76;
    default: return -1;
  }
}

struct CpuExpect {
  std::string cpuinfo;
  std::optional<unsigned> part;
  std::string device_tree;  // "" when not consulted
};

// The /proc/cpuinfo half of the model lookup, read plainly; gives the model it found.
int32_t scanCpuinfo(CpuExpect& e, int32_t cpu) {
  FILE* file = path_cpuinfo != nullptr ? fopen(path_cpuinfo, "r") : nullptr;
  if (file == nullptr) {
    e.cpuinfo = "unreadable";
    return -1;
  }
  int32_t model = -1;
  int processor = -1;
  unsigned part = 0;
  bool inBlock = false;
  e.cpuinfo = "no-processor-line";
  char line[256];
  while (fgets(line, sizeof line, file) != nullptr) {
    if (!inBlock) {
      if (sscanf(line, "processor : %d", &processor) == 0 || processor != cpu) continue;
      inBlock = true;
      e.cpuinfo = "no-part-line";
    }
    const int r = sscanf(line, "CPU part : %x", &part);
    if (r == 0) continue;
    e.cpuinfo = r == 1 ? "part" : "part-without-number";
    if (r == 1) {
      e.part = part;
      model = modelForPart(part);
    }
    break;
  }
  fclose(file);
  return model;
}

// The rules of the model lookup, read plainly.
CpuExpect expectFor(int32_t cpu) {
  CpuExpect e;
  if (scanCpuinfo(e, cpu) != -1) return e;
  if (cpu < 0 || cpu >= VCODEC_MAX_CPUS) {
    e.device_tree = "out-of-range";
  } else if (path_cpu_compatible[cpu] == nullptr) {
    e.device_tree = "null-entry";
  } else if (FILE* tree = fopen(path_cpu_compatible[cpu], "r")) {
    int number = 0;
    e.device_tree = fscanf(tree, "arm,cortex-a%d", &number) == 1 ? "number" : "no-number";
    fclose(tree);
  } else {
    e.device_tree = errnoName(errno);
  }
  return e;
}

// The opens of the tool's files[] against the query's own, and the failure's deciding open.
std::string checkOpens(const Json& j, int32_t result) {
  const Json& files = j["files"];
  if (files.size() != opens.size()) {
    return std::to_string(files.size()) + " files, the query opened " +
           std::to_string(opens.size());
  }
  const Open* lastFailed = nullptr;
  for (size_t k = 0; k < opens.size(); ++k) {
    if (files[k]["path"] != opens[k].path ||
        jsonText(files[k]["error"]) != errnoName(opens[k].error)) {
      return "open " + std::to_string(k) + ": " + files[k].dump() + ", the query " + opens[k].path +
             " " + errnoName(opens[k].error);
    }
    if (opens[k].error != 0) lastFailed = &opens[k];
  }
  const Json& failure = j["failure"];
  if (result != 0 && failure.is_null()) return "no failure for result " + std::to_string(result);
  if (!failure.is_null() && jsonText(failure["cause"]).rfind("file-", 0) == 0) {
    if (lastFailed == nullptr || failure["path"] != lastFailed->path ||
        jsonText(failure["errno"]) != errnoName(lastFailed->error)) {
      return "failure " + failure.dump() + " is not the query's last failed open";
    }
  }
  return "";
}

// One CPU of the tool's cpus[] against getProcessor and the plain reading of its rules.
std::string checkCpu(const Json& c) {
  const int32_t cpu = c["cpu"];
  const std::string name = "CPU " + std::to_string(cpu) + ": ";
  if (c["model"] != getProcessor(cpu)) return name + "model " + c["model"].dump();
  const CpuExpect e = expectFor(cpu);
  char part[16] = "";
  if (e.part) snprintf(part, sizeof part, "0x%03x", *e.part);
  if (c["cpuinfo"] != e.cpuinfo) {
    return name + "cpuinfo " + c["cpuinfo"].dump() + ", expected " + e.cpuinfo;
  }
  if (jsonText(c["part"]) != part) return name + "part " + c["part"].dump() + ", expected " + part;
  if (jsonText(c["device_tree"]) != e.device_tree) {
    return name + "device_tree " + c["device_tree"].dump() + ", expected " + e.device_tree;
  }
  return "";
}

// The first fact of the tool's that the library contradicts, or "".
std::string check(const std::string& root, const std::vector<std::string>& tool) {
  std::vector<std::string> argv = tool;
  argv.insert(argv.end(), {"explain", "--json", "--root", root});
  const Json j = Json::parse(programOutput(argv), nullptr, false);
  if (j.is_discarded()) return "the tool printed no JSON";
  ScopedPaths rooted(root);
  watchedRoot = root;
  opens.clear();
  VCodecCPUInfo record;
  watching = true;
  const int32_t result = VCodecQueryCPUInfo(&record);
  watching = false;
  if (j["result"] != result) {
    return "result " + j["result"].dump() + ", the query " + std::to_string(result);
  }
  if (std::string difference = checkOpens(j, result); !difference.empty()) return difference;
  for (const Json& c : j["cpus"]) {
    if (std::string difference = checkCpu(c); !difference.empty()) return difference;
  }
  if (j["walk_matches_query"] != true) return "the walk does not match the query";
  return "";
}

void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::string dir = path.substr(0, path.rfind('/'));
  for (size_t slash = dir.find('/', 1); slash != std::string::npos;
       slash = dir.find('/', slash + 1)) {
    mkdir(dir.substr(0, slash).c_str(), 0755);
  }
  mkdir(dir.c_str(), 0755);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return;
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    perror(path.c_str());
  close(fd);
  chmod(path.c_str(), mode);
}

// A device whose /proc/cpuinfo and device-tree files are odd in the ways kernels and dumps are.
void generate(const std::string& root, std::mt19937& random) {
  const std::string cpu = root + "/sys/devices/system/cpu/";
  writeFile(cpu + "cputopo/is_big_little", "1\n");
  writeFile(cpu + "cputopo/nr_clusters", "2\n");
  writeFile(cpu + "cputopo/cpus_per_cluster", "cluster0: f\ncluster1: f0\n");
  writeFile(cpu + "possible", "0-7\n");
  writeFile(root + "/proc/ppm/dump_cluster_0_dvfs_table", "1800000\n900000\n");
  writeFile(root + "/proc/ppm/dump_cluster_1_dvfs_table", "2400000\n1200000\n");
  const std::vector<std::string> lines = {"processor\t: %d\n",
                                          "processor : %d\n",
                                          "Processor\t: %d\n",
                                          "processor\t:\n",
                                          "CPU implementer\t: 0x41\n",
                                          "CPU part\t: 0xd03\n",
                                          "CPU part\t: 0xd0b\n",
                                          "CPU part\t: 0xd44\n",
                                          "CPU part\t:\n",
                                          "CPU part\t: zz\n",
                                          "CPU part : 0xd07\n",
                                          "BogoMIPS\t: 38.40\n",
                                          "\n",
                                          std::string("\0CPU part\t: 0xd05\n", 18),
                                          std::string(300, 'F') + "\n",
                                          "cpu part\t: 0xd05\n"};
  std::string text;
  const int count = std::uniform_int_distribution<int>(0, 40)(random);
  for (int k = 0; k < count; ++k) {
    std::string line = lines[std::uniform_int_distribution<size_t>(0, lines.size() - 1)(random)];
    const size_t at = line.find("%d");
    if (at != std::string::npos) {
      line.replace(at, 2, std::to_string(std::uniform_int_distribution<int>(0, 8)(random)));
    }
    text += line;
  }
  writeFile(root + "/proc/cpuinfo", text);
  const std::vector<std::string> compatibles = {"",
                                                "arm,cortex-a57",
                                                std::string("arm,cortex-a53\0arm,armv8\0", 25),
                                                "qcom,kryo385",
                                                "arm,cortex-x1",
                                                "arm,cortex-a",
                                                std::string("\0arm,cortex-a55", 15)};
  for (int c = 0; c < 8; ++c) {
    const size_t pick = std::uniform_int_distribution<size_t>(0, compatibles.size())(random);
    if (pick == compatibles.size()) continue;  // no file at all
    // Now and then a file that an unprivileged reader may not open.
    const mode_t mode = std::uniform_int_distribution<int>(0, 5)(random) == 0 ? 0 : 0644;
    writeFile(cpu + "cpu" + std::to_string(c) + "/of_node/compatible", compatibles[pick], mode);
  }
}

int oracle(std::vector<std::string> args) {
  const auto dashes = std::find(args.begin(), args.end(), "--");
  if (dashes == args.end() || dashes + 1 == args.end()) {
    fprintf(stderr, "usage: facts_oracle TREE | --generated SEED N DIR -- TOOL...\n");
    return 2;
  }
  const std::vector<std::string> tool(dashes + 1, args.end());
  args.erase(dashes, args.end());
  std::vector<std::string> roots;
  if (args.size() == 4 && args[0] == "--generated") {
    std::mt19937 random(static_cast<unsigned>(std::stoul(args[1])));
    for (int k = 0; k < std::stoi(args[2]); ++k) {
      roots.push_back(args[3] + "/tree" + std::to_string(k));
      generate(roots.back(), random);
    }
  } else if (args.size() == 1) {
    roots.push_back(args[0]);
  } else {
    fprintf(stderr, "usage: facts_oracle TREE | --generated SEED N DIR -- TOOL...\n");
    return 2;
  }
  for (const std::string& root : roots) {
    const std::string difference = check(root, tool);
    if (!difference.empty()) {
      fprintf(stderr, "%s: %s\n", root.c_str(), difference.c_str());
      return 1;
    }
  }
  printf("%zu trees: every fact agrees with the library\n", roots.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return oracle({argv + 1, argv + argc});
  } catch (const std::exception& e) {
    fprintf(stderr, "facts_oracle: %s\n", e.what());
    return 1;
  }
}
