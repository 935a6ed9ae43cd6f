// SPDX-License-Identifier: Apache-2.0
// The picture through cairo: PNG, SVG or PDF, sized to its content. The layout is drawn twice,
// once on a scratch surface to learn its size, then on the file's surface.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>

#include "draw.h"

namespace {

constexpr double kMargin = 16;
constexpr double kGap = 16;
constexpr double kPad = 10;
constexpr double kLine = 18;   // a text line's height
constexpr double kChipW = 30;  // a CPU's chip
constexpr double kChipH = 22;
constexpr double kLadderH = 90;  // the ladder's rail
constexpr double kMinW = 300;
constexpr double kMinH = 150;

struct Size {
  double w = 0, h = 0;
};

double textWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

void text(cairo_t* cr, double x, double y, const std::string& words) {
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, words.c_str());
}

void font(cairo_t* cr, bool bold, double size) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

std::string khz(int32_t value) { return std::to_string(value) + " kHz"; }

// Light for the least capable cluster, darker by rank; white while unranked.
double shadeOf(int32_t rank, int32_t top) {
  if (rank == 0 || top == 0) return 1.0;
  return top == 1 ? 0.88 : 0.92 - 0.32 * (rank - 1) / (top - 1);
}

std::string heading(const DrawnCluster& c) {
  return "cluster " + std::to_string(c.index) +
         (c.rank != 0 ? "  rank " + std::to_string(c.rank) : "  no rank");
}

// The box's lines below the chips, and whether a ladder follows them.
std::vector<std::string> boxLines(const DrawnCluster& c) {
  std::vector<std::string> lines{c.core.empty() ? "core unknown" : c.core};
  std::string offline;
  for (const DrawnCpu& cpu : c.cpus) {
    if (cpu.offline) offline += " " + std::to_string(cpu.cpu);
  }
  if (!offline.empty()) lines.push_back("offline (crossed out):" + offline);
  if (!c.opps_read) {
    lines.push_back("operating points not read");
  } else {
    lines.push_back(std::to_string(c.nr_opps) + (c.nr_opps == 1 ? " OPP" : " OPPs"));
  }
  return lines;
}

// A failure in two lines: the stage and cause, then the deciding file.
std::vector<std::string> failedLines(const std::string& failed) {
  const size_t colon = failed.find(": ");
  if (colon == std::string::npos) return {"FAILED: " + failed};
  return {"FAILED: " + failed.substr(0, colon), failed.substr(colon + 2)};
}

// Draws one cluster's box at x, y (or only measures it) and gives its size.
Size box(cairo_t* cr, const DrawnCluster& c, int32_t top, double x, double y, double height,
         bool paint) {
  font(cr, true, 13);
  double w = textWidth(cr, heading(c));
  font(cr, false, 12);
  for (const std::string& line : boxLines(c)) w = std::max(w, textWidth(cr, line));
  const size_t perRow = 8;
  const size_t rows = (c.cpus.size() + perRow - 1) / perRow;
  w = std::max(w, static_cast<double>(std::min(c.cpus.size(), perRow)) * (kChipW + 4));
  const bool ladder = c.opps_read && !c.opps.empty();
  if (ladder) w = std::max(w, 40 + textWidth(cr, khz(c.opps.back())));
  const std::vector<std::string> failed =
      c.failed ? failedLines(*c.failed) : std::vector<std::string>{};
  font(cr, true, 11);
  for (const std::string& line : failed) w = std::max(w, textWidth(cr, line));
  w += 2 * kPad;
  double h = kPad + kLine + static_cast<double>(rows) * (kChipH + 4) + 2 * kLine +
             (ladder ? kLadderH + kLine : 0) +
             static_cast<double>(failed.size() + (boxLines(c).size() - 2)) * kLine + kPad;
  if (!paint) return {w, h};
  h = std::max(h, height);

  const double shade = shadeOf(c.rank, top);
  cairo_rectangle(cr, x, y, w, h);
  cairo_set_source_rgb(cr, shade, shade, shade + 0.04 * (1 - shade));
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  cairo_set_line_width(cr, c.failed ? 2.5 : 1.2);
  if (c.failed) cairo_set_source_rgb(cr, 0.75, 0.1, 0.1);
  cairo_stroke(cr);

  double at = y + kPad + 13;
  cairo_set_source_rgb(cr, 0, 0, 0);
  font(cr, true, 13);
  text(cr, x + kPad, at, heading(c));
  at += 8;
  font(cr, false, 11);
  for (size_t i = 0; i < c.cpus.size(); ++i) {
    const double cx = x + kPad + static_cast<double>(i % perRow) * (kChipW + 4);
    const size_t row = i / perRow;
    const double cy = at + static_cast<double>(row) * (kChipH + 4);
    cairo_rectangle(cr, cx, cy, kChipW, kChipH);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    if (c.cpus[i].offline) {
      // Offline: dashed and crossed out.
      const double dash = 3;
      cairo_set_dash(cr, &dash, 1, 0);
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
      cairo_move_to(cr, cx, cy);
      cairo_line_to(cr, cx + kChipW, cy + kChipH);
      cairo_stroke(cr);
    } else {
      cairo_stroke(cr);
    }
    text(cr, cx + 5, cy + 15, std::to_string(c.cpus[i].cpu));
  }
  at += static_cast<double>(rows) * (kChipH + 4) + 14;
  cairo_set_source_rgb(cr, 0, 0, 0);
  font(cr, false, 12);
  for (const std::string& line : boxLines(c)) {
    text(cr, x + kPad, at, line);
    at += kLine;
  }
  if (ladder) {
    // Two rails, one rung per operating point, the lowest at the bottom.
    const double left = x + kPad;
    const double bottom = at + kLadderH - 6;
    const double low = c.opps.front();
    const double span = std::max(1.0, c.opps.back() - low);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, left, bottom + 3);
    cairo_line_to(cr, left, bottom - kLadderH + 3);
    cairo_move_to(cr, left + 28, bottom + 3);
    cairo_line_to(cr, left + 28, bottom - kLadderH + 3);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1);
    for (int32_t v : c.opps) {
      const double ry = bottom - (v - low) / span * (kLadderH - 12);
      cairo_move_to(cr, left, ry);
      cairo_line_to(cr, left + 28, ry);
    }
    cairo_stroke(cr);
    font(cr, false, 11);
    text(cr, left + 36, bottom - (kLadderH - 12) + 4, khz(c.opps.back()));
    text(cr, left + 36, bottom + 4, khz(c.opps.front()));
    at += kLadderH + kLine;
  }
  cairo_set_source_rgb(cr, 0.75, 0.1, 0.1);
  font(cr, true, 11);
  for (const std::string& line : failed) {
    text(cr, x + kPad, at, line);
    at += kLine;
  }
  return {w, h};
}

// The note lines below the boxes: a failure of no one cluster, added and denied files.
std::vector<std::pair<std::string, int>> notes(const Picture& p) {
  std::vector<std::pair<std::string, int>> out;  // the line, and 0 plain, 1 red, 2 green
  if (p.failed) out.push_back({"FAILED: " + *p.failed, 1});
  if (!p.unplaced.empty()) out.push_back({unplacedWords(p), 0});
  if (!p.added.empty()) out.push_back({"plan adds:", 0});
  for (const DrawnFile& f : p.added) out.push_back({"+ " + f.path + "  (" + f.note + ")", 2});
  if (!p.denied.empty()) out.push_back({"denied:", 0});
  for (const DrawnFile& f : p.denied) out.push_back({"x " + f.path + "  (" + f.note + ")", 1});
  return out;
}

// The whole picture, drawn or only measured.
Size layout(cairo_t* cr, const Picture& p, bool paint) {
  if (paint) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  font(cr, true, 15);
  double w = textWidth(cr, p.title);
  if (paint) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, kMargin, kMargin + 15, p.title);
  }
  const double top = kMargin + 15 + 12;
  double tallest = 0;
  double across = 0;
  for (const DrawnCluster& c : p.clusters)
    tallest = std::max(tallest, box(cr, c, 0, 0, 0, 0, false).h);
  for (const DrawnCluster& c : p.clusters) {
    across += (across > 0 ? kGap : 0);
    across += box(cr, c, p.top_rank, kMargin + across, top, tallest, paint).w;
  }
  w = std::max(w, across);
  double y = top + tallest + (p.clusters.empty() ? 0 : kGap) + 12;
  font(cr, false, 12);
  for (const auto& [line, colour] : notes(p)) {
    w = std::max(w, textWidth(cr, line));
    if (paint) {
      cairo_set_source_rgb(cr, colour == 1 ? 0.75 : 0, colour == 2 ? 0.45 : 0, 0);
      text(cr, kMargin, y, line);
    }
    y += kLine;
  }
  return {std::max(kMinW, w + 2 * kMargin), std::max(kMinH, y + kMargin)};
}

// cairo's writer: the bytes are kept in memory, so the file is written whole or not at all.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// cairo's SVG draws text as glyph outlines; a title and a description keep the picture's words
// for a reader, a search or a screen reader.
void nameInSvg(const Picture& p, std::string& svg) {
  const size_t open = svg.find("<svg");
  const size_t end = open == std::string::npos ? open : svg.find('>', open);
  if (end == std::string::npos) return;
  auto escaped = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    }
    return out;
  };
  std::string desc;
  for (const DrawnCluster& c : p.clusters) {
    std::string cpus;
    for (const DrawnCpu& cpu : c.cpus) cpus += " " + std::to_string(cpu.cpu);
    desc += heading(c) + ": CPUs" + cpus + ", " + (c.core.empty() ? "core unknown" : c.core) +
            (c.failed ? ", FAILED: " + *c.failed : "") + "\n";
  }
  svg.insert(end + 1,
             "\n<title>" + escaped(p.title) + "</title>\n<desc>" + escaped(desc) + "</desc>");
}

}  // namespace

bool drawWithCairo(const Picture& picture, DrawFormat format, std::string& bytes,
                   std::string& why) {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* measure = cairo_create(scratch);
  const Size size = layout(measure, picture, false);
  cairo_destroy(measure);
  cairo_surface_destroy(scratch);

  bytes.clear();
  cairo_surface_t* surface = nullptr;
  const int w = static_cast<int>(std::lround(size.w));
  const int h = static_cast<int>(std::lround(size.h));
  switch (format) {
    case DrawFormat::kPng: surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h); break;
    case DrawFormat::kSvg:
      surface = cairo_svg_surface_create_for_stream(append, &bytes, w, h);
      break;
    case DrawFormat::kPdf:
      surface = cairo_pdf_surface_create_for_stream(append, &bytes, w, h);
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, picture.title.c_str());
      break;
    case DrawFormat::kText:
    case DrawFormat::kStdout: why = "not a format of cairo's"; return false;
  }
  cairo_t* cr = cairo_create(surface);
  layout(cr, picture, true);
  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_status(surface);
  if (format == DrawFormat::kPng && status == CAIRO_STATUS_SUCCESS) {
    status = cairo_surface_write_to_png_stream(surface, append, &bytes);
  }
  // A vector surface writes its last bytes when finished.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // cairo keeps the fonts it chose, and fontconfig its configuration, for the process's life;
  // with every surface gone both are let go, so a picture holds nothing once it is drawn. Both
  // start afresh at the next picture.
  cairo_debug_reset_static_data();
  FcFini();
  if (status != CAIRO_STATUS_SUCCESS) {
    why = cairo_status_to_string(status);
    return false;
  }
  if (format == DrawFormat::kSvg) nameInSvg(picture, bytes);
  return true;
}
