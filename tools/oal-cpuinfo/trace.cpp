// SPDX-License-Identifier: Apache-2.0
#include "trace.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include <map>

namespace {

struct State {
  bool active = false;
  std::string root;
  const VCodecCPUInfo* watched = nullptr;
  std::vector<TraceEvent> events;
  std::map<FILE*, std::string> open;
};

State& state() {
  static State s;
  return s;
}

std::string devicePath(const char* path) {
  const std::string& root = state().root;
  std::string p = path;
  if (!root.empty() && p.compare(0, root.size(), root) == 0) p.erase(0, root.size());
  return p;
}

TraceEvent event(TraceEvent::Kind kind) {
  TraceEvent e{kind, {}};
  if (state().watched != nullptr) e.record = *state().watched;
  return e;
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// libc declares these with reserved parameter names.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" FILE* fopen(const char* path, const char* mode) {
  static const auto realOpen = next<FILE* (*)(const char*, const char*)>("fopen");
  FILE* file = realOpen(path, mode);
  State& s = state();
  if (!s.active) return file;
  const int error = errno;
  TraceEvent e = event(TraceEvent::kOpen);
  e.path = devicePath(path);
  e.opened = file != nullptr;
  e.error = file != nullptr ? 0 : error;
  struct stat st;
  if (file != nullptr && fstat(fileno(file), &st) == 0) e.directory = S_ISDIR(st.st_mode);
  if (file != nullptr) s.open[file] = e.path;
  s.events.push_back(std::move(e));
  errno = error;
  return file;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int fclose(FILE* file) {
  static const auto realClose = next<int (*)(FILE*)>("fclose");
  State& s = state();
  if (s.active) {
    const auto it = s.open.find(file);
    if (it != s.open.end()) {
      TraceEvent e = event(TraceEvent::kClose);
      e.path = it->second;
      s.events.push_back(std::move(e));
      s.open.erase(it);
    }
  }
  return realClose(file);
}

extern "C" int32_t getProcessor(int32_t cpu) {
  static const auto realGet = next<int32_t (*)(int32_t)>("getProcessor");
  const int32_t model = realGet(cpu);
  State& s = state();
  if (s.active) {
    TraceEvent e = event(TraceEvent::kModel);
    e.cpu = cpu;
    e.model = model;
    s.events.push_back(std::move(e));
  }
  return model;
}

Trace::Trace(const std::string& root, const VCodecCPUInfo* watched) {
  State& s = state();
  s.root = root;
  s.watched = watched;
  s.events.clear();
  s.open.clear();
  s.active = true;
}

Trace::~Trace() {
  State& s = state();
  s.active = false;
  s.watched = nullptr;
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
std::vector<TraceEvent> Trace::take() {
  std::vector<TraceEvent> out;
  out.swap(state().events);
  return out;
}
