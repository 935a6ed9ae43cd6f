// SPDX-License-Identifier: Apache-2.0
// draw: one picture model of the record as the codec will see it, which draw_ascii and
// draw_cairo print. One box per cluster in rank order, with its CPUs, core, operating points
// and rank; a failure where it happened; plan's added files and a domain's refused ones.
#ifndef TOOLS_OAL_CPUINFO_DRAW_DRAW_H_
#define TOOLS_OAL_CPUINFO_DRAW_DRAW_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "facts/report.h"
#include "plan/plan.h"

enum class DrawFormat { kPng, kSvg, kPdf, kText, kStdout };

// The format FILE's ending asks for ("-" is ASCII art on standard output); nullopt for any
// other ending.
std::optional<DrawFormat> drawFormatOf(const std::string& file);

struct DrawnCpu {
  int32_t cpu = 0;
  bool offline = false;  // the kernel's online list lacks it
};

struct DrawnCluster {
  int32_t index = 0;
  // A cpufreq policy (related_cpus) drawn in place of the clusters a failed topology stage
  // never made: greyed, with no rank and no operating points.
  bool policy = false;
  std::vector<DrawnCpu> cpus;
  std::string core;           // "" when no CPU of it names one
  bool stand_in = false;      // its model is a stand-in, which plan assumed
  bool opps_read = false;     // its operating-point stage ran
  int32_t nr_opps = 0;        // as the record holds it
  std::vector<int32_t> opps;  // the meaningful ones, lowest first
  int32_t rank = 0;           // 0 while not ranked
  // "the operating-point stage failed (file-missing): cpu4/cpufreq/scaling_..." when the
  // failure is this cluster's.
  std::optional<std::string> failed;
};

struct DrawnFile {
  std::string path;
  std::string note;      // "added from ...", "assumed: ...", "mediacodec may not read it"
  bool assumed = false;  // plan's content is an assumption, not the kernel's fact
};

struct Picture {
  // The root, what it is, and the result: printable and shortened, as every output prints it.
  std::string title;
  // In rank order, the unranked after in record order; after a failed topology stage, the
  // policies of the CPUs no cluster holds.
  std::vector<DrawnCluster> clusters;
  int32_t top_rank = 0;
  // The one frequency scale of every ladder: the lowest and highest operating point drawn.
  int32_t low_khz = 0, high_khz = 0;
  std::optional<std::string> failed;  // a failure of no one cluster
  std::vector<DrawnCpu> unplaced;     // CPUs the report describes that no cluster holds
  std::vector<DrawnFile> added;       // with a plan: the files it adds
  std::vector<DrawnFile> denied;      // with a domain: the files it may not read
};

// A line of the CPUs in no cluster, as both printers word it.
std::string unplacedWords(const Picture& picture);

// The box's heading: "cluster 1, rank 2, stand-in", "cpufreq policy 0-3, not a cluster".
std::string headingWords(const DrawnCluster& cluster);

// Where value sits on the picture's frequency scale, from 0 (its lowest) to 1 (its highest).
double onScale(const Picture& picture, int32_t value);

// The picture of report. added holds plan's files when the report is the plan's final one.
Picture pictureOf(const Report& report, const std::string& root,
                  const std::vector<AddedFile>* added);

// ASCII art, one box per cluster below the title.
std::string asciiArt(const Picture& picture);

// A PNG, SVG or PDF into bytes; false with cairo's reason in why. Built only with cairo.
bool drawWithCairo(const Picture& picture, DrawFormat format, std::string& bytes, std::string& why);

#endif  // TOOLS_OAL_CPUINFO_DRAW_DRAW_H_
