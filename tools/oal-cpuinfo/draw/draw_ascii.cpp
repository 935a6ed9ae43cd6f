// SPDX-License-Identifier: Apache-2.0
// The picture as ASCII art: the boxes one below the other, for a terminal or a .txt file.
#include <stdio.h>

#include <algorithm>
#include <cmath>

#include "draw/draw.h"

namespace {

constexpr size_t kRail = 48;  // the ladder's width in characters

// The box's rule, darker by rank as the pictures shade it; dotted for a policy or no rank.
char shadeOf(int32_t rank, int32_t top) {
  if (rank == 0 || top == 0) return '.';
  constexpr char kShades[] = "-=#@";
  const int32_t level = std::clamp<int32_t>((rank - 1) * 4 / std::max(top, 1), 0, 3);
  return kShades[top == 1 ? 0 : level];
}

std::string khz(int32_t value) { return std::to_string(value) + " kHz"; }

size_t railAt(const Picture& p, int32_t value) {
  return static_cast<size_t>(std::lround(onScale(p, value) * (kRail - 1)));
}

// Rungs placed by frequency on the picture's one rail, lowest at the left: the same frequency
// sits in the same column in every box, and the cluster's own span is drawn as a line.
std::string ladder(const Picture& p, const std::vector<int32_t>& opps) {
  std::string rail(kRail, ' ');
  for (size_t i = railAt(p, opps.front()); i <= railAt(p, opps.back()); ++i) rail[i] = '-';
  for (int32_t v : opps) rail[railAt(p, v)] = '|';
  // Padded to the widest of 9999999 kHz, so that every box's rail starts in one column.
  const std::string low = khz(opps.front());
  return std::string(low.size() < 11 ? 11 - low.size() : 0, ' ') + low + " [" + rail + "] " +
         khz(opps.back());
}

std::vector<std::string> boxLines(const Picture& p, const DrawnCluster& c) {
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
    if (!c.opps.empty()) lines.push_back(ladder(p, c.opps));
  }
  if (c.failed) lines.push_back("FAILED: " + *c.failed);
  return lines;
}

}  // namespace

std::string asciiArt(const Picture& picture) {
  std::string out = picture.title + "\n";
  if (picture.failed) out += "FAILED: " + *picture.failed + "\n";
  for (const DrawnCluster& c : picture.clusters) {
    const std::vector<std::string> lines = boxLines(picture, c);
    const std::string head = " " + headingWords(c) + " ";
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
