// SPDX-License-Identifier: Apache-2.0
// Captures what reaches liblog: a logger of our own and the lowest minimum priority, both put
// back when the capture ends.
#ifndef TESTS_SUPPORT_LOG_CAPTURE_H_
#define TESTS_SUPPORT_LOG_CAPTURE_H_

#include <android/log.h>

#include <ostream>
#include <string>
#include <vector>

struct LogLine {
  int priority;
  std::string tag;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

class LogCapture {
 public:
  LogCapture() : previous_(__android_log_set_minimum_priority(ANDROID_LOG_VERBOSE)) {
    lines().clear();
    __android_log_set_logger(record);
  }
  ~LogCapture() {
    __android_log_set_logger(__android_log_stderr_logger);
    __android_log_set_minimum_priority(previous_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  static std::vector<LogLine>& lines() {
    static std::vector<LogLine> captured;
    return captured;
  }

 private:
  static void record(const __android_logger_data* data, const char* message) {
    lines().push_back({data->priority, data->tag != nullptr ? data->tag : "", message});
  }
  int previous_;
};

inline void PrintTo(const LogLine& line, std::ostream* os) {
  *os << "{" << line.priority << ", \"" << line.tag << "\", \"" << line.text << "\"}";
}

#endif  // TESTS_SUPPORT_LOG_CAPTURE_H_
