// SPDX-License-Identifier: Apache-2.0
#include "phone_session.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <vector>

#include "cleanup.h"

namespace {

// od's lines are 48 bytes and base64's 76; a marker line holds an id and a read's words.
constexpr size_t kLineCap = 65536;
// More items than any script asks for is an answer no shell gives.
constexpr size_t kItemCap = 100000;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// A shell's exit status, 0 to 255; -1 for no number, -2 for a number no shell gives.
int exitStatus(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  if (text.size() > 3) return -2;
  int value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return value > 255 ? -2 : value;
}

double monotonicSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Length of the UTF-8 sequence at text[at], or 0 when it is not one.
size_t utf8Length(const std::string& text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  unsigned minimum = 0;
  unsigned code = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, minimum = 0x80, code = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, minimum = 0x800, code = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, minimum = 0x10000, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xc0u) != 0x80u) return 0;
    code = code << 6 | (byte(at + k) & 0x3fu);
  }
  if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  // C1 controls are control characters too.
  if (code < 0xa0) return 0;
  return length;
}

// adb's lines on one line: without CRs, empty lines and the script's own first line.
std::string joinedLines(const std::string& text, const std::string& mine) {
  std::string words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line == mine) continue;
    words += (words.empty() ? "" : "; ") + escapedText(line);
  }
  return words;
}

// What a user does about adb's own states.
std::string adviceFor(const std::string& words) {
  if (words.find("unauthorized") != std::string::npos) {
    return " (accept the prompt on the phone that allows USB debugging from this computer)";
  }
  if (words.find("offline") != std::string::npos) {
    return " (reconnect the phone, or run adb reconnect)";
  }
  return {};
}

std::string seconds(double value) {
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

void closeAll(pollfd (&fds)[3]) {
  for (pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
    p.fd = -1;
  }
}

}  // namespace

PhoneScript phoneSessionScript(const std::string& body, int factor1, int factor2, bool readsInput) {
  PhoneScript script;
  script.marker = "@" + std::to_string(int64_t{factor1} * factor2);
  // Names are the script's own, clear of the aliases of Android's mkshrc.
  script.text =
      "{\n"
      "set -f\n"
      "N=@$((" +
      std::to_string(factor1) + "*" + std::to_string(factor2) +
      "))\n"
      "exec 3>&1\n"
      "echo \"$N v2\" >&2\n"
      "oal_t=\n"
      "if command -v timeout >/dev/null 2>&1; then oal_t=timeout; fi\n"
      "oal_b=\n"
      "if command -v base64 >/dev/null 2>&1 && command -v head >/dev/null 2>&1; then oal_b=64; "
      "fi\n"
      "if [ -n \"$oal_b\" ]; then echo \"$N encoding base64\"; else echo \"$N encoding od\"; fi\n"
      "oal_code() {\n"
      "if [ -n \"$oal_b\" ]; then base64; else od -An -v -tx1; fi\n"
      "}\n"
      // The read alone is timed and its status and words kept; base64 only spells what came.
      "oal_read() {\n"
      "if [ -d \"$4\" ]; then echo \"$N d $1\"; return; fi\n"
      "echo \"$N b$oal_b $1\"\n"
      "if [ -n \"$oal_b\" ]; then\n"
      "oal_e=$( { { $oal_t ${oal_t:+$3} head -c $2 \"$4\" 2>&4; echo \"$N$?\" >&4; } | base64 "
      ">&3; } 4>&1 )\n"
      "else\n"
      "oal_e=$( { $oal_t ${oal_t:+$3} od -An -v -tx1 -N $2 \"$4\" >&3; echo \"$N$?\"; } 2>&1 )\n"
      "fi\n"
      "print -r -- \"$N e $1 ${oal_e##*\"$N\"}\" ${oal_e%\"$N\"*}\n"
      "}\n"
      "oal_run() {\n"
      "echo \"$N b$oal_b $1\"\n"
      "oal_e=$( { { shift; \"$@\" 2>/dev/null; echo \"$N$?\" >&4; } | oal_code >&3; } 4>&1 )\n"
      "echo \"$N e $1 ${oal_e##*\"$N\"}\"\n"
      "}\n" +
      body +
      "echo \"$N end\"\n"
      "exit 0\n"
      "}" +
      (readsInput ? "\n" : " </dev/null\n");
  return script;
}

std::pair<int, int> phoneMarkerFactors() {
  std::random_device random;
  std::uniform_int_distribution<int> factor(10000, 46000);
  return {factor(random), factor(random)};
}

PhoneLimits PhoneLimits::fromEnvironment() {
  PhoneLimits limits;
  for (const auto& [name, value] : {std::pair{"OAL_CPUINFO_ADB_DEADLINE", &limits.deadline_seconds},
                                    std::pair{"OAL_CPUINFO_ADB_IDLE", &limits.idle_seconds}}) {
    const char* text = getenv(name);
    if (text == nullptr || *text == '\0') continue;
    char* end = nullptr;
    const double parsed = strtod(text, &end);
    if (*end == '\0' && isfinite(parsed) && parsed > 0) *value = parsed;
  }
  return limits;
}

size_t PhoneLimits::capOf(const std::string& id) const {
  const auto it = caps.find(id);
  return it == caps.end() ? default_cap : it->second;
}

PhoneAnswerParser::PhoneAnswerParser(std::string marker, const PhoneLimits& limits)
    : marker_(std::move(marker) + " "), limits_(limits) {}

void PhoneAnswerParser::feed(const char* data, size_t size) {
  while (size > 0) {
    const char* newline = static_cast<const char*>(memchr(data, '\n', size));
    const size_t part = newline == nullptr ? size : size_t(newline - data);
    // A whole line in data is parsed where it lies; a piece waits in pending_, up to the bound.
    if (newline != nullptr && pending_.empty() && !overlong_) {
      line(data, part, false);
    } else {
      const size_t room = kLineCap - pending_.size();
      pending_.append(data, std::min(part, room));
      if (part > room) overlong_ = true;
      if (newline != nullptr) {
        line(pending_.data(), pending_.size(), overlong_);
        pending_.clear();
        overlong_ = false;
      }
    }
    if (newline == nullptr) return;
    data += part + 1;
    size -= part + 1;
  }
}

PhoneAnswer PhoneAnswerParser::finish() {
  if (!pending_.empty() || overlong_) line(pending_.data(), pending_.size(), overlong_);
  pending_.clear();
  overlong_ = false;
  return std::move(answer_);
}

void PhoneAnswerParser::line(const char* data, size_t size, bool overlong) {
  if (answer_.stop != PhoneStop::kNone) return;
  // Old adb over a pty ends each line with CR LF (a line editor may add more CRs); no CR is
  // part of what the phone said.
  while (size > 0 && data[size - 1] == '\r') --size;
  if (!overlong && size >= marker_.size() && memcmp(data, marker_.data(), marker_.size()) == 0) {
    marked(std::string(data + marker_.size(), size - marker_.size()));
    return;
  }
  // Between b and e only the encoding's text; elsewhere echo, prompts and the like.
  if (open_ == nullptr) return;
  if (overlong) {
    open_->garbled = true;
    return;
  }
  char bytes[kLineCap / 2 + 3];
  size_t count = 0;
  if (base64_) {
    for (size_t k = 0; k < size; ++k) {
      if (data[k] == '=') {
        // Padding ends the bytes: two sextets give one byte and two '=', three give two and one.
        if (pads_ > 0) {
          --pads_;
        } else if (!padded_ && sextets_ == 2) {
          bytes[count++] = char(group_ >> 4);
          pads_ = 1;
        } else if (!padded_ && sextets_ == 3) {
          bytes[count++] = char(group_ >> 10);
          bytes[count++] = char(group_ >> 2);
        } else {
          open_->garbled = true;
        }
        sextets_ = 0;
        group_ = 0;
        padded_ = true;
        continue;
      }
      const int digit = base64Digit(data[k]);
      if (digit < 0 || padded_) {
        open_->garbled = true;
        continue;
      }
      group_ = group_ << 6 | unsigned(digit);
      if (++sextets_ == 4) {
        bytes[count++] = char(group_ >> 16);
        bytes[count++] = char(group_ >> 8);
        bytes[count++] = char(group_);
        sextets_ = 0;
        group_ = 0;
      }
    }
  } else {
    // od's hex, " 7f 45 4c".
    size_t k = 0;
    while (k < size) {
      if (data[k] == ' ') {
        ++k;
        continue;
      }
      const int high = k + 1 < size ? hexDigit(data[k]) : -1;
      const int low = high >= 0 ? hexDigit(data[k + 1]) : -1;
      if (low < 0 || (k + 2 < size && data[k + 2] != ' ')) {
        open_->garbled = true;
        return;
      }
      bytes[count++] = char(high * 16 + low);
      k += 2;
    }
  }
  keep(bytes, count);
}

void PhoneAnswerParser::keep(const char* data, size_t size) {
  if (open_->too_large || size == 0) return;
  const size_t cap =
      std::min(limits_.capOf(openId_), open_->bytes.size() + (limits_.total_cap - total_));
  const size_t take = std::min(size, cap - std::min(cap, open_->bytes.size()));
  open_->bytes.append(data, take);
  total_ += take;
  if (take < size) open_->too_large = true;
}

void PhoneAnswerParser::endItem() {
  if (open_ != nullptr && base64_ && (sextets_ != 0 || pads_ != 0)) open_->garbled = true;
  open_ = nullptr;
  sextets_ = 0;
  group_ = 0;
  padded_ = false;
  pads_ = 0;
}

void PhoneAnswerParser::marked(const std::string& rest) {
  if (rest == "v2") {
    ran_ = true;
    return;
  }
  if (rest == "end") {
    endItem();
    answer_.ended = true;
    return;
  }
  const size_t space = rest.find(' ');
  if (space == std::string::npos) return;
  const std::string kind = rest.substr(0, space);
  std::string id = rest.substr(space + 1);
  std::string tail;
  if (const size_t more = id.find(' '); more != std::string::npos) {
    tail = id.substr(more + 1);
    id.resize(more);
  }
  if (kind == "encoding") {
    answer_.encoding = id;
    return;
  }
  if (kind == "d" || kind == "b" || kind == "b64") {
    endItem();
    auto found = answer_.items.find(id);
    if (found == answer_.items.end()) {
      if (answer_.items.size() >= kItemCap) {
        answer_.stop = PhoneStop::kMalformed;
        answer_.reason = "the phone's answer holds more items than the script asks for";
        return;
      }
      found = answer_.items.emplace(id, PhoneItem{}).first;
    }
    total_ -= found->second.bytes.size();
    found->second = PhoneItem{};
    if (kind == "d") {
      found->second.directory = true;
      return;
    }
    open_ = &found->second;
    openId_ = id;
    base64_ = kind == "b64";
    return;
  }
  if (kind == "e" && open_ != nullptr && id == openId_) {
    const size_t space2 = tail.find(' ');
    const std::string number = tail.substr(0, space2);
    const int status = exitStatus(number);
    if (status == -2) {
      answer_.stop = PhoneStop::kMalformed;
      answer_.reason = "the phone's answer gives " + escapedText(id.substr(0, 64)) +
                       " an exit status no shell gives: " + escapedText(number.substr(0, 64));
      return;
    }
    open_->status = status;
    open_->error = space2 == std::string::npos ? std::string() : tail.substr(space2 + 1);
    endItem();
  }
}

PhoneAnswer readPhoneAnswer(const std::string& output, const std::string& marker,
                            const PhoneLimits& limits) {
  PhoneAnswerParser parser(marker, limits);
  parser.feed(output.data(), output.size());
  return parser.finish();
}

PhoneAnswer runPhoneSession(const std::optional<std::string>& serial, const PhoneScript& script,
                            const std::string& payload, const PhoneLimits& limits) {
  std::vector<std::string> argv{"adb"};
  if (serial) argv.insert(argv.end(), {"-s", *serial});
  argv.emplace_back("shell");
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const std::string input = script.text + payload;

  PhoneAnswer failed;
  failed.stop = PhoneStop::kUnreachable;
  int inPipe[2];
  int outPipe[2];
  int errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0) {
    failed.reason = std::string("adb cannot be started: ") + strerror(errno);
    return failed;
  }
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    failed.reason = std::string("adb cannot be started: ") + strerror(errno);
    for (const int fd : inPipe) close(fd);
    return failed;
  }
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    failed.reason = std::string("adb cannot be started: ") + strerror(errno);
    for (const int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]}) close(fd);
    return failed;
  }
  // adb exits at once when it cannot reach the phone, and may stop reading early.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  // No signal between the start and the guard: its handler would leave adb running.
  sigset_t stops;
  sigset_t mask;
  sigemptyset(&stops);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, number);
  sigprocmask(SIG_BLOCK, &stops, &mask);
  const pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, so that what adb starts is stopped with it.
    setpgid(0, 0);
    signal(SIGPIPE, SIG_DFL);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    execvp(args[0], args.data());
    const char* words = strerror(errno);
    const char lead[] = "cannot run adb: ";
    (void)!write(2, lead, sizeof lead - 1);
    (void)!write(2, words, strlen(words));
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    failed.reason = std::string("adb cannot be started: ") + strerror(errno);
    for (const int fd : {inPipe[1], outPipe[0], errPipe[0]}) close(fd);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGPIPE, &before, nullptr);
    return failed;
  }
  setpgid(pid, pid);
  const KilledOnSignal held(pid);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
  pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
  if (input.empty()) {
    close(inPipe[1]);
    fds[2].fd = -1;
  }

  PhoneAnswerParser parser(script.marker, limits);
  std::string err;
  size_t written = 0;
  const double start = monotonicSeconds();
  double progress = start;
  PhoneStop limit = PhoneStop::kNone;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const double now = monotonicSeconds();
    if (now - start >= limits.deadline_seconds) {
      limit = PhoneStop::kTimedOut;
      break;
    }
    if (now - progress >= limits.idle_seconds) {
      limit = PhoneStop::kNoProgress;
      break;
    }
    const double wait = std::min(start + limits.deadline_seconds, progress + limits.idle_seconds);
    const int ms = int(std::clamp(ceil((wait - now) * 1000), 1.0, 60000.0));
    const int ready = poll(fds, 3, ms);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        progress = monotonicSeconds();
        if (k == 0) {
          parser.feed(buffer, size_t(n));
        } else if (err.size() < limits.stderr_cap) {
          err.append(buffer, std::min(size_t(n), limits.stderr_cap - err.size()));
        }
      } else if (n == 0 || errno != EINTR) {
        close(fds[k].fd);
        fds[k].fd = -1;
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = write(fds[2].fd, input.data() + written, input.size() - written);
      if (n > 0) {
        written += size_t(n);
        progress = monotonicSeconds();
      }
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  if (limit != PhoneStop::kNone) kill(-pid, SIGKILL);
  closeAll(fds);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // What adb left running in its group goes with it.
  kill(-pid, SIGKILL);
  sigaction(SIGPIPE, &before, nullptr);

  const bool ranOnOutput = parser.ran();
  PhoneAnswer answer = parser.finish();
  if (answer.stop == PhoneStop::kMalformed) {
    answer.ended = false;
    return answer;
  }
  if (answer.ended) return answer;
  if (limit == PhoneStop::kTimedOut) {
    answer.stop = limit;
    answer.reason = "adb gave no end within the session's deadline of " +
                    seconds(limits.deadline_seconds) + " s, and was stopped";
    return answer;
  }
  if (limit == PhoneStop::kNoProgress) {
    answer.stop = limit;
    answer.reason = "adb gave nothing for " + seconds(limits.idle_seconds) +
                    " s, the session's no-progress limit, and was stopped";
    return answer;
  }
  // With shell v2 the script's first line reached adb's standard error, else its output.
  const std::string first = script.marker + " v2";
  const bool shellV2 = err.find(first) != std::string::npos;
  std::string words = joinedLines(err, first);
  if (!shellV2 && !ranOnOutput) {
    answer.stop = PhoneStop::kUnreachable;
    answer.reason =
        "adb cannot reach the phone: " + (words.empty() ? "no answer" : words) + adviceFor(words);
    return answer;
  }
  if (shellV2 && WIFEXITED(status)) {
    words += std::string(words.empty() ? "" : "; ") + "exit status " +
             std::to_string(WEXITSTATUS(status));
  }
  answer.stop = PhoneStop::kStoppedEarly;
  answer.reason = "the phone's shell stopped before the script's end" +
                  std::string(words.empty() ? "" : ": ") + words;
  return answer;
}

std::string escapedText(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  size_t k = 0;
  while (k < text.size()) {
    const auto c = static_cast<unsigned char>(text[k]);
    if (c >= 0x20 && c < 0x7f) {
      if (c == '\\') out += '\\';
      out += char(c);
      ++k;
      continue;
    }
    if (const size_t length = c >= 0x80 ? utf8Length(text, k) : 0; length > 0) {
      out.append(text, k, length);
      k += length;
      continue;
    }
    switch (c) {
      case 0x1b: out += "\\e"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    ++k;
  }
  return out;
}
