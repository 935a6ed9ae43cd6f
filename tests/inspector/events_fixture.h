// SPDX-License-Identifier: Apache-2.0
// Small event lists for the inspector's unit tests, written as the trace would record them.
#ifndef TESTS_INSPECTOR_EVENTS_FIXTURE_H_
#define TESTS_INSPECTOR_EVENTS_FIXTURE_H_

#include <errno.h>

#include <string>

#include "facts/events.h"
#include "facts/paths.h"

namespace fixture {

// Builds trace events by hand so that tests can feed lists to the inspector without running a
// trace. The makers fill in only the fields of their own kind and leave the rest at their
// defaults, with paths looked up in the current tables. file() puts an open and a close around its
// scans, and join() strings such lists together in the order given.
inline std::string pathOf(Entry entry) {
  const TableSnapshot tables = currentTables("");
  return tables.path(entry).value_or("");
}

inline Event open(Entry entry, int error = 0, const VCodecCPUInfo& record = {}) {
  Event e;
  e.kind = Event::Kind::kOpen;
  e.entry = entry;
  e.path = pathOf(entry);
  // A nonzero error, an errno value, is what makes the open a failed one.
  e.opened = error == 0;
  e.error = error;
  e.record = record;
  return e;
}

inline Event close(Entry entry, const VCodecCPUInfo& record = {}) {
  Event e;
  e.kind = Event::Kind::kClose;
  e.entry = entry;
  e.path = pathOf(entry);
  e.record = record;
  return e;
}

inline Event scan(Entry entry, const char* format, int result, std::vector<int64_t> values,
                  const std::string& text = "") {
  Event e;
  e.kind = Event::Kind::kScan;
  e.entry = entry;
  e.path = pathOf(entry);
  e.scan = {format, result, std::move(values), text};
  return e;
}

inline Event model(int32_t cpu, int32_t m) {
  Event e;
  e.kind = Event::Kind::kModel;
  e.cpu = cpu;
  e.model = m;
  return e;
}

// A whole file: open, its scans, close.
inline Events file(Entry entry, std::vector<Event> scans, const VCodecCPUInfo& atClose = {}) {
  // The open here has succeeded; a failed one is a lone open() with its error, with no scans or
  // close.
  Events out = {open(entry)};
  for (Event& s : scans) out.push_back(std::move(s));
  out.push_back(close(entry, atClose));
  return out;
}

inline Events join(std::initializer_list<Events> parts) {
  Events out;
  for (const Events& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace fixture

#endif  // TESTS_INSPECTOR_EVENTS_FIXTURE_H_
