// SPDX-License-Identifier: Apache-2.0
#include "plan/kit_model.h"

#include <string_view>

#include "jpeg_oal.h"

namespace {

// Outside text as generated comments and code fences may hold it: each character but letters,
// digits and " ._,:+=@-/" becomes '?', so no line, comment or fence can end early and no "/*"
// can open inside a C comment.
std::string plainText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::string_view(" ._,:+=@-/").find(c) != std::string_view::npos;
    if (!plain) c = '?';
  }
  return out;
}

// Where the kit came from, for the comments of the generated files: the root and a capture's
// source are outside input.
std::string madeFrom(const Kit& kit) {
  std::string out = kit.root.empty() ? "this machine" : plainText(kit.root);
  if (kit.source) {
    out +=
        " (captured from " + plainText(*kit.source) + ", " + plainText(kit.time.value_or("")) + ")";
  }
  return out;
}

}  // namespace

std::string kitMadeFrom(const Kit& kit) { return madeFrom(kit); }

std::string entryText(const KitEntry& e) {
  if (e.single) return e.table;
  if (e.table == "path_cpu_freq_oppidx_table") {
    return e.table + "[" + std::to_string(e.index / VCODEC_MAX_CLUSTERS) + "][" +
           std::to_string(e.index % VCODEC_MAX_CLUSTERS) + "]";
  }
  return e.table + "[" + std::to_string(e.index) + "]";
}
