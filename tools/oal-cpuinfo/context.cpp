// SPDX-License-Identifier: Apache-2.0
#include "context.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "paths.h"

std::optional<std::string> readDeviceFile(const std::string& root, const std::string& path) {
  const int fd = open((root + path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  if (n < 0) return std::nullopt;
  return text;
}

std::string collapse(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  std::string out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

std::vector<int32_t> parseCpuList(const std::string& text) {
  std::vector<int32_t> cpus;
  // Lists come as "0-3,8" or, in related_cpus and affected_cpus, as "0 1 2 3".
  std::string words = text;
  std::replace(words.begin(), words.end(), ',', ' ');
  std::istringstream in(words);
  std::string item;
  while (in >> item) {
    int first = 0;
    int last = 0;
    char dash = 0;
    if (sscanf(item.c_str(), "%d%c%d", &first, &dash, &last) == 3 && dash == '-') {
      for (int cpu = first; cpu <= last && cpu - first < 4096; ++cpu) cpus.push_back(cpu);
    } else if (sscanf(item.c_str(), "%d", &first) == 1) {
      cpus.push_back(first);
    }
  }
  return cpus;
}

std::map<int32_t, CpuinfoBlock> readCpuinfo(const std::string& root, const std::string& path) {
  std::map<int32_t, CpuinfoBlock> blocks;
  const std::optional<std::string> text = readDeviceFile(root, path);
  if (!text) return blocks;
  std::vector<int32_t> waiting;  // CPUs whose implementer or part is still to come
  std::istringstream in(*text);
  std::string line;
  auto value = [](const std::string& l) -> std::optional<uint32_t> {
    const size_t colon = l.find(':');
    if (colon == std::string::npos) return std::nullopt;
    char* end = nullptr;
    const std::string v = collapse(l.substr(colon + 1));
    const unsigned long n = strtoul(v.c_str(), &end, 16);
    if (v.empty() || end == v.c_str()) return std::nullopt;
    return static_cast<uint32_t>(n);
  };
  while (std::getline(in, line)) {
    int cpu = 0;
    if (sscanf(line.c_str(), "processor : %d", &cpu) == 1) {
      blocks[cpu].listed = true;
      waiting.push_back(cpu);
    } else if (line.rfind("CPU implementer", 0) == 0 || line.rfind("CPU part", 0) == 0) {
      const bool isPart = line[4] == 'p';
      const std::optional<uint32_t> v = value(line);
      for (int32_t w : waiting) {
        std::optional<uint32_t>& field = isPart ? blocks[w].part : blocks[w].implementer;
        if (!field) field = v;
      }
      if (isPart) waiting.clear();
    }
  }
  return blocks;
}

namespace {

std::optional<int64_t> number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  char* end = nullptr;
  const long long n = strtoll(text->c_str(), &end, 10);
  if (end == text->c_str()) return std::nullopt;
  return n;
}

std::optional<std::string> collapsed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return collapse(*text);
}

}  // namespace

KernelView readKernelView(const std::string& root, const std::vector<int32_t>& cpus) {
  KernelView view;
  view.possible = collapsed(readDeviceFile(root, kCpuRoot + "possible"));
  view.present = collapsed(readDeviceFile(root, kCpuRoot + "present"));
  view.online = collapsed(readDeviceFile(root, kCpuRoot + "online"));
  for (int32_t cpu : cpus) {
    const std::string dir = kCpuRoot + "cpu" + std::to_string(cpu) + "/";
    KernelCpu k;
    k.cpu = cpu;
    k.related_cpus = collapsed(readDeviceFile(root, dir + "cpufreq/related_cpus"));
    k.cpu_capacity = number(readDeviceFile(root, dir + "cpu_capacity"));
    k.cpuinfo_max_freq = number(readDeviceFile(root, dir + "cpufreq/cpuinfo_max_freq"));
    view.cpus.push_back(k);
  }
  return view;
}
