// SPDX-License-Identifier: Apache-2.0
#include "facts/trace.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "facts/paths.h"

namespace {

// Per open file: the first scans in full, then only the last few of each format.
constexpr size_t kFirstScans = 64;
constexpr size_t kLastScans = 8;
constexpr size_t kMaxValues = 4;

// A scan as the hot path keeps it, without allocating: a huge file is scanned line by line.
struct RawScan {
  const char* format = nullptr;
  int result = 0;
  size_t count = 0;
  int64_t values[kMaxValues] = {};
  size_t length = 0;
  char text[256] = {};
  uint64_t sequence = 0;
};

// The last scans of one format, as a ring.
struct LateScans {
  const char* format = nullptr;
  RawScan ring[kLastScans];
  size_t next = 0;
  size_t kept = 0;
};

struct OpenFile {
  Entry entry;
  std::string path;
  uint64_t scans = 0;
  std::vector<LateScans> late;  // one per format, past the first scans
};

struct State {
  bool active = false;
  std::string root;
  const VCodecCPUInfo* watched = nullptr;
  Events events;
  std::map<FILE*, OpenFile> open;
  std::set<std::string> refused;
  // The buffer of the last fgets, so that a sscanf of it is known to scan that file's line.
  const char* line = nullptr;
  FILE* lineFile = nullptr;
};

State& state() {
  static State s;
  return s;
}

Event event(Event::Kind kind) {
  Event e;
  e.kind = kind;
  if (state().watched != nullptr) e.record = *state().watched;
  return e;
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The storing conversions of a scanf format: each takes a pointer. Integer ones are read back
// after the call; the library's formats store only ints.
struct Conversions {
  const char* format = nullptr;
  size_t count = 0;
  bool integer[kMaxValues] = {};
};

// Past a conversion's width and length to its letter; past a scan set to its closing bracket.
const char* conversionLetter(const char* p) {
  while (*p >= '0' && *p <= '9') ++p;
  while (*p != '\0' && strchr("hljztL", *p) != nullptr) ++p;
  if (*p != '[') return p;
  ++p;
  if (*p == '^') ++p;
  if (*p == ']') ++p;
  while (*p != '\0' && *p != ']') ++p;
  return p;
}

Conversions parseConversions(const char* format) {
  Conversions out;
  out.format = format;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%' || *++p == '%') continue;
    const bool stores = *p != '*';
    if (!stores) ++p;
    p = conversionLetter(p);
    if (*p == '\0') break;
    if (stores && out.count < kMaxValues) {
      out.integer[out.count++] = strchr("diouxXn", *p) != nullptr;
    }
  }
  return out;
}

// The library's formats are literals, so their addresses identify them.
const Conversions& conversions(const char* format) {
  static std::vector<Conversions> known;
  for (const Conversions& c : known) {
    if (c.format == format) return c;
  }
  known.push_back(parseConversions(format));
  return known.back();
}

Scan scanOf(const RawScan& raw) {
  Scan scan;
  scan.format = raw.format;
  scan.result = raw.result;
  scan.values.assign(raw.values, raw.values + raw.count);
  scan.text.assign(raw.text, raw.length);
  return scan;
}

void pushScan(const OpenFile& f, const RawScan& raw) {
  Event e;
  e.kind = Event::Kind::kScan;
  e.entry = f.entry;
  e.path = f.path;
  e.scan = scanOf(raw);
  state().events.push_back(std::move(e));
}

void recordScan(FILE* file, const char* format, int result, va_list args, const char* text) {
  State& s = state();
  const auto it = s.open.find(file);
  if (it == s.open.end()) return;
  OpenFile& f = it->second;
  RawScan raw;
  raw.format = format;
  raw.result = result;
  // What the conversions stored, or what their targets still hold.
  const Conversions& c = conversions(format);
  raw.count = c.count;
  for (size_t k = 0; k < c.count; ++k) {
    void* target = va_arg(args, void*);
    int32_t value = 0;
    if (c.integer[k] && target != nullptr) memcpy(&value, target, sizeof value);
    raw.values[k] = value;
  }
  if (text != nullptr) {
    raw.length = strnlen(text, sizeof raw.text - 1);
    memcpy(raw.text, text, raw.length);
  }
  raw.sequence = f.scans++;
  if (raw.sequence < kFirstScans) return pushScan(f, raw);
  // Past the first ones, each format keeps its last few; the rest are only counted.
  LateScans* late = nullptr;
  for (LateScans& l : f.late) {
    if (l.format == format) late = &l;
  }
  if (late == nullptr) {
    f.late.emplace_back();
    late = &f.late.back();
    late->format = format;
  }
  if (late->kept < kLastScans) ++late->kept;
  late->ring[late->next] = raw;
  late->next = (late->next + 1) % kLastScans;
}

// The kept late scans of a file, in the order they were made.
void pushLateScans(const OpenFile& f) {
  std::vector<const RawScan*> kept;
  for (const LateScans& l : f.late) {
    for (size_t k = 0; k < l.kept; ++k) kept.push_back(&l.ring[k]);
  }
  std::sort(kept.begin(), kept.end(),
            [](const RawScan* a, const RawScan* b) { return a->sequence < b->sequence; });
  for (const RawScan* raw : kept) pushScan(f, *raw);
}

void pushEvent(Event e) { state().events.push_back(std::move(e)); }

}  // namespace

// libc declares these with reserved parameter names.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" FILE* fopen(const char* path, const char* mode) {
  static const auto realOpen = next<FILE* (*)(const char*, const char*)>("fopen");
  State& s = state();
  if (s.active && s.refused.contains(devicePath(s.root, path))) {
    errno = EACCES;
    Event e = event(Event::Kind::kOpen);
    e.entry = entryForPath(path);
    e.path = devicePath(s.root, path);
    e.error = EACCES;
    pushEvent(std::move(e));
    return nullptr;
  }
  FILE* file = realOpen(path, mode);
  if (!s.active) return file;
  const int error = errno;
  Event e = event(Event::Kind::kOpen);
  e.entry = entryForPath(path);
  e.path = devicePath(s.root, path);
  e.opened = file != nullptr;
  e.error = file != nullptr ? 0 : error;
  struct stat st;
  if (file != nullptr && fstat(fileno(file), &st) == 0) e.directory = S_ISDIR(st.st_mode);
  if (file != nullptr) s.open[file] = OpenFile{e.entry, e.path, 0, {}};
  pushEvent(std::move(e));
  errno = error;
  return file;
}

extern "C" int fclose(FILE* file) {
  static const auto realClose = next<int (*)(FILE*)>("fclose");
  State& s = state();
  if (s.active) {
    const auto it = s.open.find(file);
    if (it != s.open.end()) {
      const OpenFile& f = it->second;
      pushLateScans(f);
      Event e = event(Event::Kind::kClose);
      e.entry = f.entry;
      e.path = f.path;
      pushEvent(std::move(e));
      s.open.erase(it);
    }
    if (s.lineFile == file) s.line = nullptr;
  }
  return realClose(file);
}

namespace {

char* afterGets(char* line, FILE* file) {
  State& s = state();
  if (s.active && line != nullptr) {
    const auto it = s.open.find(file);
    if (it != s.open.end()) {
      s.line = line;
      s.lineFile = file;
    }
  }
  return line;
}

}  // namespace

extern "C" char* fgets(char* line, int size, FILE* file) {
  static const auto realGets = next<char* (*)(char*, int, FILE*)>("fgets");
  return afterGets(realGets(line, size, file), file);
}

// _FORTIFY_SOURCE builds call the checked form.
extern "C" char* __fgets_chk(  // NOLINT(bugprone-reserved-identifier): glibc's own name
    char* line, size_t bytes, int size, FILE* file) {
  static const auto realGets = next<char* (*)(char*, size_t, int, FILE*)>("__fgets_chk");
  return afterGets(realGets(line, bytes, size, file), file);
}

namespace {

using VFScanf = int (*)(FILE*, const char*, va_list);
using VSScanf = int (*)(const char*, const char*, va_list);

int scanFile(VFScanf real, FILE* file, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int result = real(file, format, args);
  if (state().active) recordScan(file, format, result, copy, nullptr);
  va_end(copy);
  return result;
}

int scanText(VSScanf real, const char* text, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int result = real(text, format, args);
  const State& s = state();
  if (s.active && s.line != nullptr && text == s.line) {
    recordScan(s.lineFile, format, result, copy, text);
  }
  va_end(copy);
  return result;
}

}  // namespace

// glibc's header renames fscanf and sscanf to their C99 forms; the library may call either, so
// both names are defined here under their own symbols.
extern "C" int plainFscanf(FILE* file, const char* format, ...) __asm__("fscanf");
extern "C" int plainSscanf(const char* text, const char* format, ...) __asm__("sscanf");
extern "C" int isoFscanf(FILE* file, const char* format, ...) __asm__("__isoc99_fscanf");
extern "C" int isoSscanf(const char* text, const char* format, ...) __asm__("__isoc99_sscanf");

extern "C" int plainFscanf(FILE* file, const char* format, ...) {
  static const auto real = next<VFScanf>("vfscanf");
  va_list args;
  va_start(args, format);
  const int result = scanFile(real, file, format, args);
  va_end(args);
  return result;
}

extern "C" int isoFscanf(FILE* file, const char* format, ...) {
  static const auto real = next<VFScanf>("__isoc99_vfscanf");
  va_list args;
  va_start(args, format);
  const int result = scanFile(real, file, format, args);
  va_end(args);
  return result;
}

extern "C" int plainSscanf(const char* text, const char* format, ...) {
  static const auto real = next<VSScanf>("vsscanf");
  va_list args;
  va_start(args, format);
  const int result = scanText(real, text, format, args);
  va_end(args);
  return result;
}

extern "C" int isoSscanf(const char* text, const char* format, ...) {
  static const auto real = next<VSScanf>("__isoc99_vsscanf");
  va_list args;
  va_start(args, format);
  const int result = scanText(real, text, format, args);
  va_end(args);
  return result;
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)

extern "C" int32_t getProcessor(int32_t cpu) {
  static const auto realGet = next<int32_t (*)(int32_t)>("getProcessor");
  const int32_t model = realGet(cpu);
  if (state().active) {
    Event e = event(Event::Kind::kModel);
    e.cpu = cpu;
    e.model = model;
    pushEvent(std::move(e));
  }
  return model;
}

Trace::Trace(const std::string& root, const VCodecCPUInfo* watched,
             const std::set<std::string>& refused) {
  State& s = state();
  s.root = root;
  s.refused = refused;
  s.watched = watched;
  s.events.clear();
  s.open.clear();
  s.line = nullptr;
  s.active = true;
}

Trace::~Trace() {
  State& s = state();
  s.active = false;
  s.watched = nullptr;
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
Events Trace::take() {
  Events out;
  out.swap(state().events);
  return out;
}
