// SPDX-License-Identifier: Apache-2.0
// The picture as ASCII art: the boxes one below the other, for a terminal or a .txt file.
#include <stdio.h>

#include <algorithm>

#include "draw.h"

namespace {

constexpr size_t kRail = 32;  // the ladder's width in characters

// The box's rule, darker by rank as the pictures shade it.
char shadeOf(int32_t rank, int32_t top) {
  if (rank == 0 || top == 0) return '.';
  constexpr char kShades[] = "-=#@";
  const int32_t level = std::clamp<int32_t>((rank - 1) * 4 / std::max(top, 1), 0, 3);
  return kShades[top == 1 ? 0 : level];
}

std::string khz(int32_t value) { return std::to_string(value) + " kHz"; }

// Rungs placed by frequency on a rail, lowest at the left.
std::string ladder(const std::vector<int32_t>& opps) {
  std::string rail(kRail, '-');
  const int64_t low = opps.front();
  const int64_t span = std::max<int64_t>(int64_t{opps.back()} - low, 1);
  for (int32_t v : opps) {
    rail[static_cast<size_t>((v - low) * int64_t{kRail - 1} / span)] = '|';
  }
  return khz(opps.front()) + " " + rail + " " + khz(opps.back());
}

std::vector<std::string> boxLines(const DrawnCluster& c) {
  std::vector<std::string> lines;
  std::string cpus = "CPUs";
  for (const DrawnCpu& cpu : c.cpus) {
    cpus += " " + std::to_string(cpu.cpu) + (cpu.offline ? " (offline)" : "");
  }
  lines.push_back(cpus);
  lines.push_back(c.core.empty() ? "core unknown" : c.core);
  if (!c.opps_read) {
    lines.push_back("operating points not read");
  } else {
    lines.push_back(std::to_string(c.nr_opps) + (c.nr_opps == 1 ? " OPP" : " OPPs"));
    if (!c.opps.empty()) lines.push_back(ladder(c.opps));
  }
  if (c.failed) lines.push_back("FAILED: " + *c.failed);
  return lines;
}

}  // namespace

std::string asciiArt(const Picture& picture) {
  std::string out = picture.title + "\n";
  if (picture.failed) out += "FAILED: " + *picture.failed + "\n";
  for (const DrawnCluster& c : picture.clusters) {
    const std::vector<std::string> lines = boxLines(c);
    const std::string head = " cluster " + std::to_string(c.index) +
                             (c.rank != 0 ? ", rank " + std::to_string(c.rank) : ", no rank") + " ";
    size_t width = head.size() + 4;
    for (const std::string& line : lines) width = std::max(width, line.size() + 2);
    const char shade = shadeOf(c.rank, picture.top_rank);
    out += "+" + std::string(2, shade) + head + std::string(width - head.size() - 2, shade) + "+\n";
    for (const std::string& line : lines) {
      out += "| " + line + std::string(width - line.size() - 1, ' ') + "|\n";
    }
    out += "+" + std::string(width, shade) + "+\n";
  }
  if (!picture.unplaced.empty()) out += unplacedWords(picture) + "\n";
  if (!picture.added.empty()) out += "plan adds:\n";
  for (const DrawnFile& f : picture.added) out += "  + " + f.path + "  (" + f.note + ")\n";
  if (!picture.denied.empty()) out += "denied:\n";
  for (const DrawnFile& f : picture.denied) out += "  x " + f.path + "  (" + f.note + ")\n";
  return out;
}
