// SPDX-License-Identifier: Apache-2.0
// The picture through cairo: PNG, SVG or PDF, sized to its content. The layout is drawn twice,
// once on a scratch surface to learn its size, then on the file's surface.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>

#include "draw/draw.h"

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
  double ladder = 0;  // the ladder's top below the box's, when it has one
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

// What a mark means, each in its own colour.
enum class Ink { kPlain, kFailed, kAdded, kAssumed, kPolicy };

struct Rgb {
  double r, g, b;
};

Rgb rgbOf(Ink ink) {
  switch (ink) {
    case Ink::kFailed: return {0.75, 0.1, 0.1};
    case Ink::kAdded: return {0, 0.45, 0};
    case Ink::kAssumed: return {0.8, 0.45, 0};
    case Ink::kPolicy: return {0.5, 0.5, 0.5};
    case Ink::kPlain: break;
  }
  return {0, 0, 0};
}

void ink(cairo_t* cr, Ink which) {
  const Rgb c = rgbOf(which);
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// Light for the least capable cluster, darker by rank; white while unranked.
double shadeOf(int32_t rank, int32_t top) {
  if (rank == 0 || top == 0) return 1.0;
  return top == 1 ? 0.88 : 0.92 - 0.32 * (rank - 1) / (top - 1);
}

// The box's fill: grey by rank, amber for a stand-in, a pale grey for a policy.
Rgb fillOf(const DrawnCluster& c, int32_t top) {
  if (c.policy) return {0.95, 0.95, 0.95};
  if (c.stand_in) return {1.0, 0.86, 0.62};
  const double shade = shadeOf(c.rank, top);
  return {shade, shade, shade + 0.04 * (1 - shade)};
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

// Two rails over the picture's whole scale from top down, one rung per operating point on it,
// the lowest at the bottom.
void drawLadder(cairo_t* cr, const Picture& p, const std::vector<int32_t>& opps, double left,
                double top) {
  const double bottom = top + kLadderH - 6;
  const auto rungY = [&](int32_t v) { return bottom - onScale(p, v) * (kLadderH - 12); };
  cairo_set_line_width(cr, 1.5);
  cairo_move_to(cr, left, bottom + 3);
  cairo_line_to(cr, left, bottom - kLadderH + 3);
  cairo_move_to(cr, left + 28, bottom + 3);
  cairo_line_to(cr, left + 28, bottom - kLadderH + 3);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 1);
  for (int32_t v : opps) {
    cairo_move_to(cr, left, rungY(v));
    cairo_line_to(cr, left + 28, rungY(v));
  }
  cairo_stroke(cr);
  font(cr, false, 11);
  const double highY = rungY(opps.back());
  text(cr, left + 36, highY + 4, khz(opps.back()));
  // Apart from the highest label even where the two rungs are close.
  if (opps.size() > 1) {
    text(cr, left + 36, std::max(rungY(opps.front()), highY + 12) + 4, khz(opps.front()));
  }
}

// Draws one cluster's box at x, y (or only measures it) and gives its size. Every box's ladder
// starts ladderAt below its top, so that one frequency is at one height in all of them.
Size box(cairo_t* cr, const Picture& p, const DrawnCluster& c, double x, double y, double height,
         double ladderAt, bool paint) {
  font(cr, true, 13);
  double w = textWidth(cr, headingWords(c));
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
  // The heading, the chips and the lines, down to where a ladder would start.
  const double above = kPad + 13 + 8 + static_cast<double>(rows) * (kChipH + 4) + 14 +
                       static_cast<double>(boxLines(c).size()) * kLine;
  const double below = ladder ? std::max(ladderAt, above) + kLadderH + kLine : above;
  double h = below - kLine + 1 + static_cast<double>(failed.size()) * kLine + kPad;
  if (!paint) return {w, h, ladder ? above : 0};
  h = std::max(h, height);

  const Rgb fill = fillOf(c, p.top_rank);
  cairo_rectangle(cr, x, y, w, h);
  cairo_set_source_rgb(cr, fill.r, fill.g, fill.b);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  if (c.stand_in) ink(cr, Ink::kAssumed);
  if (c.policy) ink(cr, Ink::kPolicy);
  cairo_set_line_width(cr, c.failed ? 2.5 : 1.2);
  if (c.failed) ink(cr, Ink::kFailed);
  const double outlineDash = 4;
  // A policy is no cluster of the record's: its outline is dashed.
  if (c.policy) cairo_set_dash(cr, &outlineDash, 1, 0);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  const Ink words = c.policy ? Ink::kPolicy : Ink::kPlain;

  double at = y + kPad + 13;
  ink(cr, words);
  font(cr, true, 13);
  text(cr, x + kPad, at, headingWords(c));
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
    if (c.policy) ink(cr, Ink::kPolicy);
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
  ink(cr, words);
  font(cr, false, 12);
  for (const std::string& line : boxLines(c)) {
    text(cr, x + kPad, at, line);
    at += kLine;
  }
  if (ladder) {
    at = y + std::max(ladderAt, above);
    drawLadder(cr, p, c.opps, x + kPad, at);
    at += kLadderH + kLine;
  }
  ink(cr, Ink::kFailed);
  font(cr, true, 11);
  for (const std::string& line : failed) {
    text(cr, x + kPad, at, line);
    at += kLine;
  }
  return {w, h};
}

struct Note {
  std::string line;
  Ink ink = Ink::kPlain;
  bool swatch = false;  // a legend's: a square of its colour before it
};

// What each colour of the picture means, for the colours it uses.
std::vector<Note> legend(const Picture& p) {
  const auto any = [&](auto&& has) { return std::ranges::any_of(p.clusters, has); };
  const bool assumedFile =
      std::ranges::any_of(p.added, [](const DrawnFile& f) { return f.assumed; });
  const bool addedFile =
      std::ranges::any_of(p.added, [](const DrawnFile& f) { return !f.assumed; });
  std::vector<Note> out;
  if (any([](const DrawnCluster& c) { return c.stand_in; })) {
    out.push_back(
        {"stand-in: a cluster whose model is a stand-in that plan assumed", Ink::kAssumed, true});
  }
  if (assumedFile)
    out.push_back({"assumed: a file whose content plan assumed", Ink::kAssumed, true});
  if (addedFile)
    out.push_back({"added: a file plan made from the kernel's other files", Ink::kAdded, true});
  if (any([](const DrawnCluster& c) { return c.policy; })) {
    out.push_back(
        {"greyed: a cpufreq policy, where the topology stage made no cluster", Ink::kPolicy, true});
  }
  if (p.failed || any([](const DrawnCluster& c) { return c.failed.has_value(); })) {
    out.push_back({"red: the stage that failed", Ink::kFailed, true});
  }
  if (!p.denied.empty())
    out.push_back({"red x: a file the domain may not read", Ink::kFailed, true});
  if (!out.empty()) out.insert(out.begin(), {"legend:", Ink::kPlain, false});
  return out;
}

// The note lines below the boxes: a failure of no one cluster, added and denied files, and the
// legend.
std::vector<Note> notes(const Picture& p) {
  std::vector<Note> out;
  if (p.failed) out.push_back({"FAILED: " + *p.failed, Ink::kFailed});
  if (!p.unplaced.empty()) out.push_back({unplacedWords(p)});
  if (!p.added.empty()) out.push_back({"plan adds:"});
  for (const DrawnFile& f : p.added) {
    out.push_back({"+ " + f.path + "  (" + f.note + ")", f.assumed ? Ink::kAssumed : Ink::kAdded});
  }
  if (!p.denied.empty()) out.push_back({"denied:"});
  for (const DrawnFile& f : p.denied) {
    out.push_back({"x " + f.path + "  (" + f.note + ")", Ink::kFailed});
  }
  for (Note& n : legend(p)) out.push_back(std::move(n));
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
  double ladderAt = 0;
  for (const DrawnCluster& c : p.clusters) {
    ladderAt = std::max(ladderAt, box(cr, p, c, 0, 0, 0, 0, false).ladder);
  }
  for (const DrawnCluster& c : p.clusters) {
    tallest = std::max(tallest, box(cr, p, c, 0, 0, 0, ladderAt, false).h);
  }
  for (const DrawnCluster& c : p.clusters) {
    across += (across > 0 ? kGap : 0);
    across += box(cr, p, c, kMargin + across, top, tallest, ladderAt, paint).w;
  }
  w = std::max(w, across);
  double y = top + tallest + (p.clusters.empty() ? 0 : kGap) + 12;
  font(cr, false, 12);
  for (const Note& n : notes(p)) {
    const double indent = n.swatch ? 18 : 0;
    w = std::max(w, indent + textWidth(cr, n.line));
    if (paint) {
      ink(cr, n.ink);
      if (n.swatch) {
        cairo_rectangle(cr, kMargin, y - 10, 12, 12);
        cairo_fill(cr);
      }
      text(cr, kMargin + indent, y, n.line);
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
    desc += headingWords(c) + ": CPUs" + cpus + ", " + (c.core.empty() ? "core unknown" : c.core) +
            (c.failed ? ", FAILED: " + *c.failed : "") + "\n";
  }
  for (const Note& n : notes(p)) desc += n.line + "\n";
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
