// SPDX-License-Identifier: Apache-2.0
// The kit's C is one unit: the capture's facts, the reader of cpuinfo_guard.h (copied, so the
// kit needs no file of this project beyond the library's headers) and the functions that check
// before they point.
#include "plan/kit_guard.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "facts/paths.h"
#include "plan/kit_model.h"

namespace {

// cpuinfo_guard.h from its #define to its last #endif, as a C++ string literal.
const char* const kGuardC =
#include "cpuinfo_guard_text.inc"
    ;

constexpr const char* kGuardKeys[4] = {"CPU implementer", "CPU variant", "CPU part",
                                       "CPU revision"};

// The dir joins of the kit's entries must fit this, with the NUL.
constexpr size_t kPathStorage = 256;
// Room for the root before the longest path of the library's tables.
constexpr size_t kRootRoom = 256;

bool blank(char c) { return c == ' ' || c == '\t'; }

// The value after "KEY :", or nullopt when the line is not KEY's.
std::optional<std::string> valueOf(const std::string& line, const std::string& key) {
  if (line.compare(0, key.size(), key) != 0) return std::nullopt;
  size_t at = key.size();
  while (at < line.size() && blank(line[at])) ++at;
  if (at >= line.size() || line[at] != ':') return std::nullopt;
  ++at;
  while (at < line.size() && blank(line[at])) ++at;
  return line.substr(at);
}

// A whole number (0x for hex) up to 0x7fffffff with only blanks after it; -1 otherwise.
int64_t numberOf(const std::string& text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return -1;
  errno = 0;
  char* end = nullptr;
  const long value = strtol(text.c_str(), &end, 0);
  if (errno != 0 || value > 0x7fffffffL) return -1;
  while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
  return *end == '\0' ? value : -1;
}

std::string hex(int64_t v) {
  if (v < 0) return "-1";
  char text[24];
  snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
  return text;
}

// A C string literal of outside text: quotes, backslashes, question marks (no trigraph) and
// every byte outside printable ASCII escaped.
std::string cString(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\' || c == '?') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7f) {
      char octal[8];
      snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// Outside text for a C comment: nothing in it ends the comment or the line.
std::string commentText(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  }
  for (size_t at = text.find("*/"); at != std::string::npos; at = text.find("*/", at)) {
    text[at + 1] = '?';
  }
  return text;
}

std::string blockArgs(const CpuBlock& b) {
  return hex(b[0]) + ", " + hex(b[1]) + ", " + hex(b[2]) + ", " +
         (b[3] < 0 ? "-1" : std::to_string(b[3]));
}

// The capture's facts as the C's view: one assignment a fact.
std::string capturedFunction(const CpuinfoView& v) {
  std::string c = "/* The capture's CPU facts: implementer, variant, part, revision. */\n";
  c += "static void captured_block(struct oal_guard_block *block, long implementer, long variant,\n"
       "                           long part, long revision) {\n"
       "  block->field[0] = implementer;\n  block->field[1] = variant;\n"
       "  block->field[2] = part;\n  block->field[3] = revision;\n}\n\n";
  c += "static void captured(struct oal_guard_view *view) {\n  oal_guard_clear(view);\n";
  for (const auto& [cpu, b] : v.own) {
    const std::string n = std::to_string(cpu);
    c += "  view->own[" + n + "] = 1;\n";
    c += "  captured_block(&view->cpu[" + n + "], " + blockArgs(b) + ");\n";
  }
  if (v.shared) {
    c += "  view->has_shared = 1; /* one block for every processor line */\n";
    c += "  captured_block(&view->shared, " + blockArgs(*v.shared) + ");\n";
  }
  if (v.hardware) {
    c += "  view->has_hardware = 1;\n";
    c += "  strcpy(view->hardware, " + cString(*v.hardware) + ");\n";
  }
  c += "}\n\n";
  return c;
}

std::string longestLibraryPath() {
  size_t longest = 0;
  for (const PathEntry& e : libraryEntries()) {
    if (e.path != nullptr) longest = std::max(longest, strlen(e.path));
  }
  return std::to_string(longest);
}

std::string literal(const std::string& text) { return "\"" + text + "\""; }

std::vector<std::string> tablesOf(const Kit& kit) {
  std::vector<std::string> out;
  for (const KitEntry& e : kit.entries) {
    if (e.table == "path_cpuinfo") continue;  // found for the guard in any case
    if (std::find(out.begin(), out.end(), e.table) == out.end()) out.push_back(e.table);
  }
  return out;
}

// The check, run before anything changes: the phone's cpuinfo, else the kit's copy of it.
std::string checkFunction(const Kit& kit) {
  std::string c;
  if (!hasCpuFacts(kit.cpuinfo)) {
    c += "/* The capture had no CPU facts in /proc/cpuinfo: the kit checks nothing. */\n";
    c += "static int check_phone(const char *cpuinfo, const char *copy) {\n"
         "  (void)cpuinfo;\n  (void)copy;\n  return 0;\n}\n\n";
    return c;
  }
  // Its headers are at the top of the unit.
  std::string reader = kGuardC;
  for (size_t at = reader.find("#include"); at != std::string::npos; at = reader.find("#include")) {
    reader.erase(at, reader.find('\n', at) + 1 - at);
  }
  c += reader.substr(reader.find_first_not_of('\n'));
  c += "\n";
  c += capturedFunction(kit.cpuinfo);
  c += "/* 0 when the phone's CPUs are the capture's; copy, when not NULL, is read where cpuinfo\n"
       " * cannot be. */\n";
  c += "static int check_phone(const char *cpuinfo, const char *copy) {\n"
       "  struct oal_guard_view phone;\n"
       "  struct oal_guard_view capture;\n"
       "  if (oal_guard_read(cpuinfo, &phone) != 0 &&\n"
       "      (copy == NULL || oal_guard_read(copy, &phone) != 0)) {\n"
       "    return OAL_KIT_CANNOT_CHECK;\n"
       "  }\n"
       "  captured(&capture);\n"
       "  return oal_guard_match(&capture, &phone) ? 0 : OAL_KIT_OTHER_PHONE;\n"
       "}\n\n";
  return c;
}

}  // namespace

namespace {

// Reads /proc/cpuinfo a line at a time into a view.
class ViewReader {
 public:
  explicit ViewReader(CpuinfoView& view) : view_(view) {}

  void line(const std::string& line) {
    const std::optional<std::string> processor = valueOf(line, "processor");
    if (processor && numberOf(*processor) >= 0) {
      ++run_;
      last_ = numberOf(*processor);
      return;
    }
    for (size_t f = 0; f < 4; ++f) {
      const std::optional<std::string> value = valueOf(line, kGuardKeys[f]);
      if (!value) continue;
      startBlock();
      if (block_ != nullptr) (*block_)[f] = numberOf(*value);
      return;
    }
    if (std::optional<std::string> hardware = valueOf(line, "Hardware")) {
      while (!hardware->empty() && (blank(hardware->back()) || hardware->back() == '\r')) {
        hardware->pop_back();
      }
      view_.hardware = *hardware;
    }
  }

 private:
  // One processor line before the facts: that CPU's own block. More: a shared one.
  void startBlock() {
    if (run_ == 1 && last_ < kGuardCpus) {
      auto [at, added] =
          view_.own.try_emplace(static_cast<int32_t>(last_), CpuBlock{-1, -1, -1, -1});
      block_ = &at->second;
    } else if (run_ == 1) {
      block_ = nullptr;
    } else if (run_ > 1 || !started_) {
      if (!view_.shared) view_.shared = CpuBlock{-1, -1, -1, -1};
      block_ = &*view_.shared;
    }
    run_ = 0;
    started_ = true;
  }

  CpuinfoView& view_;
  int run_ = 0;
  int64_t last_ = -1;
  bool started_ = false;
  CpuBlock* block_ = nullptr;
};

}  // namespace

CpuinfoView cpuinfoView(const std::string& text) {
  CpuinfoView view;
  ViewReader reader(view);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, std::min(end - start, kGuardLine));
    start = end + 1;
    reader.line(line.substr(0, line.find('\0')));
  }
  return view;
}

bool hasCpuFacts(const CpuinfoView& view) { return !view.own.empty() || view.shared.has_value(); }

bool sameCpus(const CpuinfoView& capture, const CpuinfoView& phone) {
  if (!hasCpuFacts(capture)) return true;
  bool both = false;
  for (const auto& [cpu, block] : capture.own) {
    const auto at = phone.own.find(cpu);
    if (at == phone.own.end()) continue;
    if (at->second != block) return false;
    both = true;
  }
  if (phone.shared) {
    const int64_t part = (*phone.shared)[2];
    bool seen = capture.shared && (*capture.shared)[2] == part;
    for (const auto& [cpu, block] : capture.own) seen = seen || block[2] == part;
    if (!seen) return false;
    if (capture.shared) both = true;
  }
  if (capture.hardware && phone.hardware && *capture.hardware != *phone.hardware) return false;
  return both;
}

std::string identityText(const CpuinfoView& view) {
  auto fields = [](const CpuBlock& b) {
    return std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) + " " +
           std::to_string(b[3]);
  };
  std::string out = "oal-cpuinfo-identity 1\n";
  for (const auto& [cpu, b] : view.own)
    out += "cpu " + std::to_string(cpu) + " " + fields(b) + "\n";
  if (view.shared) out += "shared " + fields(*view.shared) + "\n";
  if (view.hardware) out += "hardware " + *view.hardware + "\n";
  return out;
}

bool kitHoldsCpuinfo(const Kit& kit) {
  return std::any_of(kit.entries.begin(), kit.entries.end(),
                     [](const KitEntry& e) { return e.table == "path_cpuinfo"; });
}

std::string kitHeader() {
  return "/* Points the library's path-table entries at the files of this kit, on the phone\n"
         " * the kit was made for. */\n"
         "#ifndef OAL_KIT_H_\n"
         "#define OAL_KIT_H_\n"
         "\n"
         "#ifdef __cplusplus\n"
         "extern \"C\" {\n"
         "#endif\n"
         "\n"
         "/* The phone's /proc/cpuinfo names other CPUs or other hardware than the capture's. */\n"
         "#define OAL_KIT_OTHER_PHONE (-3)\n"
         "/* The phone's /proc/cpuinfo cannot be read through path_cpuinfo. */\n"
         "#define OAL_KIT_CANNOT_CHECK (-4)\n"
         "\n"
         "/* Reads /proc/cpuinfo through the library's path_cpuinfo and, on the phone the kit was\n"
         " * made for, points each kit entry at dir + its kernel path (dir NULL: the install\n"
         " * folder), leaving every other entry alone. Returns the number of entries it pointed,\n"
         " * or a negative value, having changed nothing: OAL_KIT_OTHER_PHONE,\n"
         " * OAL_KIT_CANNOT_CHECK, or -1 when a joined path does not fit. Call it once before\n"
         " * the first query. */\n"
         "int oal_kit_apply(const char *dir);\n"
         "\n"
         "/* The same for a library loaded with dlopen: each table, path_cpuinfo too, is found\n"
         " * with dlsym on library; -2, having changed nothing, when one is not found. A process\n"
         " * that links the library calls oal_kit_apply instead: an executable may hold its own\n"
         " * copy of the tables, which dlsym on the handle does not find. */\n"
         "int oal_kit_apply_from(void *library, const char *dir);\n"
         "\n"
         "/* Off the phone, for a program that links the library: checks root's /proc/cpuinfo,\n"
         " * then points every absolute entry of the library's tables (as they stood at the\n"
         " * first call) below root, and each kit entry at dir/files + its kernel path, dir being\n"
         " * the kit's folder. Returns as oal_kit_apply does; -1 when root or dir is NULL. */\n"
         "int oal_kit_apply_root(const char *root, const char *dir);\n"
         "\n"
         "#ifdef __cplusplus\n"
         "}\n"
         "#endif\n"
         "\n"
         "#endif /* OAL_KIT_H_ */\n";
}

std::string kitSource(const Kit& kit) {
  std::string c = "/* Made by oal-cpuinfo plan --write-kit from " + kitMadeFrom(kit) + ".\n";
  c += " * Each entry below reads the kit's file, installed below " + kit.install_dir +
       ",\n * instead of the kernel's; every other entry keeps the library's own path. */\n";
  if (hasCpuFacts(kit.cpuinfo))
    c += "#include <errno.h>\n#include <stdio.h>\n#include <stdlib.h>\n";
  c += "#include <stddef.h>\n#include <string.h>\n\n#include \"jpeg_oal.h\"\n"
       "#include \"jpeg_oal_paths.h\"\n#include \"oal_kit.h\"\n\n";
  const bool any = !kit.entries.empty();
  const bool copy = kitHoldsCpuinfo(kit);
  c += "/* POSIX's, declared here so that the kit needs no header beyond C's own. */\n";
  c += "void *dlsym(void *handle, const char *symbol);\n\n";
  c += "#define OAL_KIT_INSTALL_DIR " + literal(kit.install_dir) + "\n";
  c += "#define OAL_KIT_ENTRIES " + std::to_string(kit.entries.size()) + "\n";
  c += "#define OAL_KIT_PATH_MAX " + std::to_string(kPathStorage) + "\n";
  c += "/* Room for a root before the longest path of the library's tables. */\n";
  c += "#define OAL_KIT_ROOTED_MAX (" + longestLibraryPath() + " + " + std::to_string(kRootRoom) +
       ")\n\n";
  if (any) {
    c += "static const char *const kernel_paths[OAL_KIT_ENTRIES] = {\n";
    for (const KitEntry& e : kit.entries) c += "    " + literal(e.file.path) + ",\n";
    c += "};\n\n";
    c += "/* The entries point here, so the paths outlive the call. */\n";
    c += "static char joined[OAL_KIT_ENTRIES][OAL_KIT_PATH_MAX];\n\n";
  }
  c += "/* Whether dir + middle + each kernel path fits, with its NUL. */\n";
  c += "static int paths_fit(const char *dir, const char *middle) {\n";
  if (any) {
    c += "  size_t k;\n"
         "  for (k = 0; k < OAL_KIT_ENTRIES; ++k) {\n"
         "    if (strlen(dir) + strlen(middle) + strlen(kernel_paths[k]) >= OAL_KIT_PATH_MAX) "
         "return 0;\n"
         "  }\n";
  } else {
    c += "  (void)dir;\n  (void)middle;\n";
  }
  c += "  return 1;\n}\n\n";
  if (any) {
    c += "/* Fills joined with dir + middle + each kernel path; paths_fit said they fit. */\n";
    c += "static void join_paths(const char *dir, const char *middle) {\n"
         "  size_t k;\n"
         "  for (k = 0; k < OAL_KIT_ENTRIES; ++k) {\n"
         "    strcpy(joined[k], dir);\n"
         "    strcat(joined[k], middle);\n"
         "    strcat(joined[k], kernel_paths[k]);\n"
         "  }\n"
         "}\n\n";
  }
  c += "/* The kit's copy of /proc/cpuinfo below dir + middle, in out (it is one of the kit's\n"
       " * entries, so paths_fit said it fits); NULL when the kit holds none. */\n";
  c += "static const char *kit_cpuinfo(char *out, const char *dir, const char *middle) {\n";
  if (copy) {
    c += "  strcpy(out, dir);\n  strcat(out, middle);\n  strcat(out, \"/proc/cpuinfo\");\n"
         "  return out;\n";
  } else {
    c += "  (void)out;\n  (void)dir;\n  (void)middle;\n  return NULL;\n";
  }
  c += "}\n\n";
  c += checkFunction(kit);

  c += "/* A codec that loads the library with dlopen and does not link it defines\n"
       " * OAL_KIT_DLOPEN_ONLY, which leaves out the functions that reference the tables. */\n";
  c += "#ifndef OAL_KIT_DLOPEN_ONLY\n";
  c += "/* Sets the kit's entries to joined. */\n";
  c += "static void point_entries(void) {\n";
  for (size_t k = 0; k < kit.entries.size(); ++k) {
    const KitEntry& e = kit.entries[k];
    c += "  " + entryText(e) + " = joined[" + std::to_string(k) + "]; /* " + e.file.path + " */\n";
  }
  c += "}\n\n";
  c += "int oal_kit_apply(const char *dir) {\n"
       "  char copy[OAL_KIT_PATH_MAX];\n"
       "  int checked;\n"
       "  if (dir == NULL) dir = OAL_KIT_INSTALL_DIR;\n"
       "  if (!paths_fit(dir, \"\")) return -1;\n"
       "  checked = check_phone(path_cpuinfo, kit_cpuinfo(copy, dir, \"\"));\n"
       "  if (checked != 0) return checked;\n";
  if (any) c += "  join_paths(dir, \"\");\n";
  c += "  point_entries();\n  return OAL_KIT_ENTRIES;\n}\n\n";

  c += "/* Every entry of the library's tables, and the path it held at the first call. */\n"
       "static const char **library_entries[JPEG_OAL_PATH_ENTRIES];\n"
       "static const char *library_paths[JPEG_OAL_PATH_ENTRIES];\n"
       "static int library_noted;\n"
       "/* The entries below a root point here. */\n"
       "static char rooted[JPEG_OAL_PATH_ENTRIES][OAL_KIT_ROOTED_MAX];\n\n";
  c += "static void note_library_entries(void) {\n"
       "  size_t n = 0;\n"
       "  size_t k;\n"
       "  if (library_noted) return;\n"
       "#define OAL_KIT_NOTE(name, count)                       \\\n"
       "  for (k = 0; k < (size_t)(count); ++k) {               \\\n"
       "    library_entries[n] = (const char **)&(name) + k;    \\\n"
       "    library_paths[n] = *library_entries[n];             \\\n"
       "    ++n;                                                \\\n"
       "  }\n"
       "  JPEG_OAL_PATH_TABLES(OAL_KIT_NOTE)\n"
       "#undef OAL_KIT_NOTE\n"
       "  library_noted = 1;\n"
       "}\n\n";
  c += "static int absolute(const char *path) { return path != NULL && path[0] == '/'; }\n\n";
  c += "int oal_kit_apply_root(const char *root, const char *dir) {\n"
       "  char cpuinfo[OAL_KIT_ROOTED_MAX];\n"
       "  char copy[OAL_KIT_PATH_MAX];\n"
       "  const char *phone_cpuinfo = NULL;\n"
       "  size_t n;\n"
       "  int checked;\n"
       "  if (root == NULL || dir == NULL) return -1;\n"
       "  note_library_entries();\n"
       "  /* Every join fits before anything changes. */\n"
       "  for (n = 0; n < JPEG_OAL_PATH_ENTRIES; ++n) {\n"
       "    if (absolute(library_paths[n]) &&\n"
       "        strlen(root) + strlen(library_paths[n]) >= OAL_KIT_ROOTED_MAX) {\n"
       "      return -1;\n"
       "    }\n"
       "  }\n"
       "  if (!paths_fit(dir, \"/files\")) return -1;\n"
       "  for (n = 0; n < JPEG_OAL_PATH_ENTRIES; ++n) {\n"
       "    if (library_entries[n] != &path_cpuinfo) continue;\n"
       "    phone_cpuinfo = library_paths[n];\n"
       "    if (absolute(phone_cpuinfo)) {\n"
       "      strcpy(cpuinfo, root);\n"
       "      strcat(cpuinfo, phone_cpuinfo);\n"
       "      phone_cpuinfo = cpuinfo;\n"
       "    }\n"
       "  }\n"
       "  checked = check_phone(phone_cpuinfo, kit_cpuinfo(copy, dir, \"/files\"));\n"
       "  if (checked != 0) return checked;\n"
       "  for (n = 0; n < JPEG_OAL_PATH_ENTRIES; ++n) {\n"
       "    if (!absolute(library_paths[n])) continue;\n"
       "    strcpy(rooted[n], root);\n"
       "    strcat(rooted[n], library_paths[n]);\n"
       "    *library_entries[n] = rooted[n];\n"
       "  }\n";
  if (any) c += "  join_paths(dir, \"/files\");\n";
  c += "  point_entries();\n  return OAL_KIT_ENTRIES;\n}\n";
  c += "#endif\n\n";

  c += "int oal_kit_apply_from(void *library, const char *dir) {\n"
       "  char copy[OAL_KIT_PATH_MAX];\n"
       "  int checked;\n"
       "  const char **path_cpuinfo_entries = (const char **)dlsym(library, \"path_cpuinfo\");\n";
  const std::vector<std::string> tables = tablesOf(kit);
  for (const std::string& table : tables) {
    c += "  const char **" + table + "_entries =\n      (const char **)dlsym(library, " +
         literal(table) + ");\n";
  }
  c += "  if (path_cpuinfo_entries == NULL";
  for (const std::string& table : tables) c += " ||\n      " + table + "_entries == NULL";
  c += ") {\n    return -2;\n  }\n";
  c += "  if (dir == NULL) dir = OAL_KIT_INSTALL_DIR;\n"
       "  if (!paths_fit(dir, \"\")) return -1;\n"
       "  checked = check_phone(*path_cpuinfo_entries, kit_cpuinfo(copy, dir, \"\"));\n"
       "  if (checked != 0) return checked;\n";
  if (any) c += "  join_paths(dir, \"\");\n";
  for (size_t k = 0; k < kit.entries.size(); ++k) {
    const KitEntry& e = kit.entries[k];
    c += "  " + e.table + "_entries[" + std::to_string(e.index) + "] = joined[" +
         std::to_string(k) + "]; /* " + e.file.path + " */\n";
  }
  c += "  return OAL_KIT_ENTRIES;\n}\n";
  return c;
}

nlohmann::ordered_json guardJson(const Kit& kit) {
  using Json = nlohmann::ordered_json;
  auto number = [](int64_t v) { return v < 0 ? Json(nullptr) : Json(v); };
  auto block = [&](const CpuBlock& b) {
    return Json{{"implementer", number(b[0])},
                {"variant", number(b[1])},
                {"part", number(b[2])},
                {"revision", number(b[3])}};
  };
  const CpuinfoView& v = kit.cpuinfo;
  Json cpus = Json::array();
  for (const auto& [cpu, b] : v.own) {
    Json one = {{"cpu", cpu}};
    one.update(block(b));
    cpus.push_back(one);
  }
  // Outside text: kept as JSON escapes it, bytes that are no UTF-8 replaced.
  return {{"cpus", cpus},
          {"shared", v.shared ? block(*v.shared) : Json(nullptr)},
          {"hardware", v.hardware ? Json(*v.hardware) : Json(nullptr)},
          {"checked", hasCpuFacts(v)},
          {"kit_copy", kitHoldsCpuinfo(kit)}};
}

std::string guardReadme(const Kit& kit) {
  const CpuinfoView& v = kit.cpuinfo;
  std::string md = "## Which phone it is for\n\n";
  if (!hasCpuFacts(v)) {
    md +=
        "The capture's /proc/cpuinfo gave no CPU facts (no CPU implementer, variant, part or "
        "revision line), so the kit checks nothing: `oal_kit_apply` points its entries on any "
        "phone. Check by hand that it is the phone the capture came from.\n\n";
  } else {
    md +=
        "Before it changes anything, `oal_kit_apply` (and `oal_kit_apply_from`, "
        "`oal_kit_apply_root`) reads /proc/cpuinfo through the library's `path_cpuinfo` and "
        "compares it with the capture's, as IDENTITY lists it:\n\n";
    md += "| CPU | Implementer | Variant | Part | Revision |\n|---|---|---|---|---|\n";
    auto row = [](const std::string& who, const CpuBlock& b) {
      return "| " + who + " | " + hex(b[0]) + " | " + hex(b[1]) + " | " + hex(b[2]) + " | " +
             (b[3] < 0 ? std::string("-") : std::to_string(b[3])) + " |\n";
    };
    for (const auto& [cpu, b] : v.own) md += row(std::to_string(cpu), b);
    if (v.shared) md += row("one block for all", *v.shared);
    md += "\n";
    if (v.hardware) {
      std::string text = commentText(*v.hardware);
      std::replace(text.begin(), text.end(), '`', '\'');  // a backtick would end the code span
      md += "Hardware: `" + text + "`.\n\n";
    }
    md +=
        "The phone matches when a CPU listed with a block of its own is in both (or both have "
        "one block for all their processor lines), every CPU in both has the same implementer, "
        "variant, part and revision, a block for all has a part the capture saw, and the "
        "Hardware lines are the same where both have one. /proc/cpuinfo lists online CPUs only: "
        "a CPU in one of the two alone is no mismatch. On another phone the call points "
        "nothing and returns `OAL_KIT_OTHER_PHONE` (-3); when `path_cpuinfo` cannot be read, "
        "`OAL_KIT_CANNOT_CHECK` (-4).\n\n";
    if (kitHoldsCpuinfo(kit)) {
      md +=
          "The kit holds the capture's /proc/cpuinfo (the domain may not read the phone's): "
          "where `path_cpuinfo` cannot be read, the check reads the kit's copy, which always "
          "matches, so on such a phone the check proves nothing.\n\n";
    }
  }
  md += "## Checking it against its capture\n\n";
  md +=
      "A program that links the library calls `oal_kit_apply_root(\"CAPTURE\", \"KIT\")`: it "
      "checks CAPTURE's /proc/cpuinfo, points every entry of the library below CAPTURE and the "
      "kit's entries at KIT/files, and returns as `oal_kit_apply` does. Or run the probe:\n\n";
  md += "```\noal-probe --root CAPTURE --kit KIT\n```\n\n";
  md +=
      "which checks CAPTURE against KIT/IDENTITY, exits 3 on another phone and 4 when it cannot "
      "check, and otherwise prints the record kit.json's `expected` holds.\n\n";
  return md;
}
