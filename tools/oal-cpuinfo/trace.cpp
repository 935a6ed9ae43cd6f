// SPDX-License-Identifier: Apache-2.0
#include "trace.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <map>

#include "paths.h"

namespace {

// Per open file: the first scans in full, then only the last few of each format.
constexpr size_t kFirstScans = 64;
constexpr size_t kLastScans = 8;

struct OpenFile {
  Entry entry;
  std::string path;
  uint64_t lines = 0;
  uint64_t scans = 0;
  uint64_t dropped = 0;
  std::vector<Scan> late;  // past the first scans: at most kLastScans of each format, in order
};

struct State {
  bool active = false;
  std::string root;
  const VCodecCPUInfo* watched = nullptr;
  Events events;
  std::map<FILE*, OpenFile> open;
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
struct Conversion {
  bool integer = false;
};

std::vector<Conversion> conversions(const char* format) {
  std::vector<Conversion> out;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    const bool stores = *p != '*';
    if (!stores) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    while (*p == 'h' || *p == 'l' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'L') ++p;
    if (*p == '\0') break;
    if (*p == '[') {
      ++p;
      if (*p == '^') ++p;
      if (*p == ']') ++p;
      while (*p != '\0' && *p != ']') ++p;
      if (*p == '\0') break;
    }
    if (stores) out.push_back({strchr("diouxXn", *p) != nullptr});
  }
  return out;
}

// Reads back what the conversions stored (or what their targets still hold).
std::vector<int64_t> storedValues(const char* format, va_list args) {
  std::vector<int64_t> values;
  for (const Conversion& c : conversions(format)) {
    void* target = va_arg(args, void*);
    int32_t value = 0;
    if (c.integer && target != nullptr) memcpy(&value, target, sizeof value);
    values.push_back(value);
  }
  return values;
}

void recordScan(FILE* file, const char* format, int result, va_list args, const char* text) {
  State& s = state();
  const auto it = s.open.find(file);
  if (it == s.open.end()) return;
  OpenFile& f = it->second;
  Scan scan;
  scan.format = format;
  scan.result = result;
  scan.values = storedValues(format, args);
  if (text != nullptr) scan.text.assign(text, strnlen(text, 255));
  const uint64_t sequence = f.scans++;
  if (sequence < kFirstScans) {
    Event e;
    e.kind = Event::Kind::kScan;
    e.entry = f.entry;
    e.path = f.path;
    e.scan = std::move(scan);
    s.events.push_back(std::move(e));
    return;
  }
  // Past the first ones, each format keeps its last few; the rest are only counted.
  size_t sameFormat = 0;
  for (const Scan& kept : f.late) sameFormat += kept.format == scan.format ? 1 : 0;
  if (sameFormat == kLastScans) {
    for (auto k = f.late.begin(); k != f.late.end(); ++k) {
      if (k->format == scan.format) {
        f.late.erase(k);
        break;
      }
    }
    ++f.dropped;
  }
  f.late.push_back(std::move(scan));
}

void pushEvent(Event e) { state().events.push_back(std::move(e)); }

}  // namespace

// libc declares these with reserved parameter names.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" FILE* fopen(const char* path, const char* mode) {
  static const auto realOpen = next<FILE* (*)(const char*, const char*)>("fopen");
  FILE* file = realOpen(path, mode);
  State& s = state();
  if (!s.active) return file;
  const int error = errno;
  Event e = event(Event::Kind::kOpen);
  e.entry = entryForPath(path);
  e.path = devicePath(s.root, path);
  e.opened = file != nullptr;
  e.error = file != nullptr ? 0 : error;
  struct stat st;
  if (file != nullptr && fstat(fileno(file), &st) == 0) e.directory = S_ISDIR(st.st_mode);
  if (file != nullptr) s.open[file] = OpenFile{e.entry, e.path, 0, 0, 0, {}};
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
      OpenFile& f = it->second;
      for (Scan& scan : f.late) {
        Event e;
        e.kind = Event::Kind::kScan;
        e.entry = f.entry;
        e.path = f.path;
        e.scan = std::move(scan);
        pushEvent(std::move(e));
      }
      Event e = event(Event::Kind::kClose);
      e.entry = f.entry;
      e.path = f.path;
      e.lines = f.lines;
      e.dropped_scans = f.dropped;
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
      ++it->second.lines;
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
extern "C" char* __fgets_chk(char* line, size_t bytes, int size, FILE* file) {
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

Trace::Trace(const std::string& root, const VCodecCPUInfo* watched) {
  State& s = state();
  s.root = root;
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
