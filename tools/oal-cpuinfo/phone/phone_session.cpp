// SPDX-License-Identifier: Apache-2.0
#include "phone/phone_session.h"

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
#include <initializer_list>
#include <random>
#include <vector>

#include "files/cleanup.h"
#include "files/printable.h"

namespace {

// od's lines are 48 bytes and base64's 76; a marker line holds an id and a read's words.
constexpr size_t kLineCap = 65536;
// More items than any script asks for is an answer no shell gives.
constexpr size_t kItemCap = 100000;
constexpr size_t kIdCap = 64;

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
    words += (words.empty() ? "" : "; ") + printable(line);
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
      // toybox 0.8.9's timeout puts its command in a process group of its own, and when the
      // command ends before fork returns there, waits on its own group, finds no child and
      // exits 127 without a word. With --foreground both stay in one group.
      "if [ -n \"$oal_t\" ] && timeout --foreground 10 true >/dev/null 2>&1; then\n"
      "oal_t='timeout --foreground'\n"
      "fi\n"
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
      // One process fewer than a group before the pipe: mksh keeps each element's status.
      "oal_e=$( { $oal_t ${oal_t:+$3} head -c $2 \"$4\" 2>&4 | base64 >&3; "
      "echo \"$N${PIPESTATUS[0]}\"; } 4>&1 )\n"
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

PhoneLimits PhoneLimits::fromEnvironment(PhoneLimits limits) {
  for (const auto& [name, value] : {std::pair{"OAL_CPUINFO_ADB_DEADLINE", &limits.deadline_seconds},
                                    std::pair{"OAL_CPUINFO_ADB_IDLE", &limits.wait_seconds}}) {
    const char* text = getenv(name);
    if (text == nullptr || *text == '\0') continue;
    char* end = nullptr;
    const double parsed = strtod(text, &end);
    if (*end == '\0' && isfinite(parsed) && parsed > 0) *value = parsed;
  }
  return limits;
}

PhoneLimits PhoneLimits::fromEnvironment() { return fromEnvironment(PhoneLimits{}); }

size_t PhoneLimits::capOf(const std::string& id) const {
  const auto it = caps.find(id);
  return it == caps.end() ? default_cap : it->second;
}

double PhoneLimits::timeoutOf(const std::string& id) const {
  const auto it = timeouts.find(id);
  return it == timeouts.end() ? item_seconds : it->second;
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
  // A pty echoes the payload as it arrives, so its echo may lead the phone's line; neither
  // the payload's base64 nor the script's text holds the marker.
  const char* at =
      overlong ? nullptr
               : static_cast<const char*>(memmem(data, size, marker_.data(), marker_.size()));
  if (at != nullptr) {
    answered_ = true;
    const size_t skip = size_t(at - data) + marker_.size();
    marked(std::string(data + skip, size - skip));
    return;
  }
  // Between b and e only the encoding's text; elsewhere echo, prompts and the like.
  if (open_ == nullptr) return;
  if (overlong) {
    open_->garbled = true;
    return;
  }
  // Base64 gives at most 3 bytes for 4 characters, hex 1 for 2.
  char bytes[kLineCap / 4 * 3 + 3];
  const size_t count = base64_ ? base64Bytes(data, size, bytes) : hexBytes(data, size, bytes);
  keep(bytes, count);
}

size_t PhoneAnswerParser::base64Bytes(const char* data, size_t size, char* bytes) {
  size_t count = 0;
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
  return count;
}

// od's hex, " 7f 45 4c"; a line with anything else garbles the item and gives nothing.
size_t PhoneAnswerParser::hexBytes(const char* data, size_t size, char* bytes) {
  size_t count = 0;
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
      return 0;
    }
    bytes[count++] = char(high * 16 + low);
    k += 2;
  }
  return count;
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
      if (answer_.items.size() >= kItemCap || id.size() > kIdCap) {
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
    ++begins_;
    base64_ = kind == "b64";
    return;
  }
  if (kind == "e" && open_ != nullptr && id == openId_) {
    const size_t space2 = tail.find(' ');
    const std::string number = tail.substr(0, space2);
    const int status = exitStatus(number);
    if (status == -2) {
      answer_.stop = PhoneStop::kMalformed;
      answer_.reason = "the phone's answer gives " + printable(id.substr(0, 64)) +
                       " an exit status no shell gives: " + printable(number.substr(0, 64));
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

namespace {

// adb's side of the pipes, and its pid, which is also its process group.
struct Adb {
  pid_t pid = -1;
  int in = -1;   // its standard input
  int out = -1;  // its standard output
  int err = -1;  // its standard error
};

void closeEach(std::initializer_list<int> fds) {
  for (const int fd : fds) {
    if (fd >= 0) close(fd);
  }
}

// Starts argv in a process group of its own; false with why when it cannot start. SIGINT,
// SIGTERM and SIGHUP wait until the caller holds the child, or the handler would miss it.
bool startAdb(std::vector<std::string> argv, Adb& adb, sigset_t& mask, std::string& why) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    why = std::string("adb cannot be started: ") + strerror(errno);
    closeEach({in[0], in[1], out[0], out[1], err[0], err[1]});
    return false;
  }
  sigset_t stops;
  sigemptyset(&stops);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, number);
  sigprocmask(SIG_BLOCK, &stops, &mask);
  const pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, so that what adb starts is stopped with it.
    setpgid(0, 0);
    signal(SIGPIPE, SIG_DFL);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execvp(args[0], args.data());
    const char* words = strerror(errno);
    const char lead[] = "cannot run adb: ";
    if (write(2, lead, sizeof lead - 1) > 0 && write(2, words, strlen(words)) > 0) _exit(127);
    _exit(127);
  }
  closeEach({in[0], out[1], err[1]});
  if (pid < 0) {
    why = std::string("adb cannot be started: ") + strerror(errno);
    closeEach({in[1], out[0], err[0]});
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    return false;
  }
  setpgid(pid, pid);
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  adb = {pid, in[1], out[0], err[0]};
  return true;
}

// One read of fd into the parser, or into err up to its cap; whether bytes came. The end, or
// an error, closes fd and sets it to -1.
bool readSome(int& fd, PhoneAnswerParser* parser, std::string& err, size_t errCap) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    if (parser != nullptr) {
      parser->feed(buffer, size_t(n));
    } else if (err.size() < errCap) {
      err.append(buffer, std::min(size_t(n), errCap - err.size()));
    }
    return true;
  }
  if (n == 0 || errno != EINTR) {
    close(fd);
    fd = -1;
  }
  return false;
}

// One write of what is left of the piece in hand, the next piece taken when it is all gone;
// whether bytes went. The input's end, or a reader gone, closes fd and sets it to -1.
bool writeSome(int& fd, const PhoneInput& input, std::string& piece, size_t& written) {
  while (written == piece.size()) {
    piece.clear();
    written = 0;
    if (!input(piece)) break;
  }
  if (piece.empty()) {
    close(fd);
    fd = -1;
    return false;
  }
  const ssize_t n = write(fd, piece.data() + written, piece.size() - written);
  if (n > 0) written += size_t(n);
  if (n < 0 && errno != EAGAIN && errno != EINTR) {
    close(fd);
    fd = -1;
  }
  return n > 0;
}

// The limit that ended a session, and for an item, which one and its bound.
struct Limit {
  PhoneStop stop = PhoneStop::kNone;
  std::string item;
  double seconds = 0;
};

// When a session started, when its open item must end, and when anything last moved.
struct Moments {
  double start, itemEnd, progress;
};

// The limit in force, by what is in flight, and the moment it passes (bound).
Limit limitInForce(bool answered, const PhoneAnswerParser& parser, const Moments& at,
                   const PhoneLimits& limits, double& bound) {
  Limit next;
  if (!answered) {
    next = {PhoneStop::kNoAnswer, "", limits.wait_seconds};
    bound = at.start + limits.wait_seconds;
  } else if (const std::string* id = parser.openItem()) {
    next = {PhoneStop::kItemTimedOut, *id, limits.timeoutOf(*id)};
    bound = at.itemEnd;
  } else {
    next = {PhoneStop::kNoProgress, "", limits.wait_seconds};
    bound = at.progress + limits.wait_seconds;
  }
  if (at.start + limits.deadline_seconds <= bound) {
    next = {PhoneStop::kTimedOut, "", limits.deadline_seconds};
    bound = at.start + limits.deadline_seconds;
  }
  return next;
}

// Moves input to adb and its outputs to the parser and err until both outputs end, the parser
// finds the answer malformed, or a limit passes: the limit passed, or kNone. The limit in force
// follows what is in flight: the first answer, the open item from its begin word, or the
// silence between items.
Limit pump(const Adb& adb, const PhoneInput& input, PhoneAnswerParser& parser, std::string& err,
           const std::string& first, const PhoneLimits& limits) {
  pollfd fds[3] = {{adb.out, POLLIN, 0}, {adb.err, POLLIN, 0}, {adb.in, POLLOUT, 0}};
  std::string piece;
  size_t written = 0;
  const double start = monotonicSeconds();
  double progress = start;
  bool answered = false;
  unsigned begins = 0;
  double itemEnd = 0;
  Limit limit;
  while ((fds[0].fd >= 0 || fds[1].fd >= 0) && !parser.failed()) {
    const double now = monotonicSeconds();
    // With shell v2 the script's first line comes on standard error.
    answered = answered || parser.answered() || err.find(first) != std::string::npos;
    if (parser.begins() != begins) {
      begins = parser.begins();
      if (const std::string* id = parser.openItem()) {
        itemEnd = now + limits.timeoutOf(*id) + limits.wait_seconds;
      }
    }
    double bound = 0;
    const Limit next = limitInForce(answered, parser, {start, itemEnd, progress}, limits, bound);
    if (now >= bound) {
      limit = next;
      break;
    }
    const int ms = int(std::clamp(ceil((bound - now) * 1000), 1.0, 60000.0));
    if (poll(fds, 3, ms) <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd >= 0 && fds[k].revents != 0 &&
          readSome(fds[k].fd, k == 0 ? &parser : nullptr, err, limits.stderr_cap)) {
        progress = monotonicSeconds();
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0 && writeSome(fds[2].fd, input, piece, written)) {
      progress = monotonicSeconds();
    }
  }
  closeEach({fds[0].fd, fds[1].fd, fds[2].fd});
  return limit;
}

// The words of a limit that stopped a session; "" for none.
std::string limitWords(const Limit& limit, const PhoneLimits& limits) {
  switch (limit.stop) {
    case PhoneStop::kTimedOut:
      return "adb gave no end within the session's deadline of " + seconds(limit.seconds) +
             " s, and was stopped";
    case PhoneStop::kNoAnswer:
      return "adb gave no answer from the phone within " + seconds(limit.seconds) +
             " s of the start, and was stopped";
    case PhoneStop::kItemTimedOut:
      return "adb gave no end of " + printable(limit.item) + " within " +
             seconds(limit.seconds + limits.wait_seconds) + " s (its timeout of " +
             seconds(limit.seconds) + " s and " + seconds(limits.wait_seconds) +
             " s more), and was stopped";
    case PhoneStop::kNoProgress:
      return "adb gave nothing for " + seconds(limit.seconds) +
             " s between items, the session's no-progress limit, and was stopped";
    default: return "";
  }
}

// Why a session that did not end stopped, in one line.
void explainStop(PhoneAnswer& answer, const Limit& limit, const PhoneLimits& limits,
                 const std::string& err, const std::string& first, bool ranOnOutput, int status) {
  if (std::string words = limitWords(limit, limits); !words.empty()) {
    answer.stop = limit.stop;
    answer.reason = std::move(words);
    return;
  }
  const bool shellV2 = err.find(first) != std::string::npos;
  std::string words = joinedLines(err, first);
  if (!shellV2 && !ranOnOutput) {
    answer.stop = PhoneStop::kUnreachable;
    answer.reason =
        "adb cannot reach the phone: " + (words.empty() ? "no answer" : words) + adviceFor(words);
    return;
  }
  if (shellV2 && WIFEXITED(status)) {
    words += std::string(words.empty() ? "" : "; ") + "exit status " +
             std::to_string(WEXITSTATUS(status));
  }
  answer.stop = PhoneStop::kStoppedEarly;
  answer.reason = "the phone's shell stopped before the script's end" +
                  std::string(words.empty() ? "" : ": ") + words;
}

}  // namespace

PhoneAnswer runPhoneSession(const std::optional<std::string>& serial, const PhoneScript& script,
                            const std::string& payload, const PhoneLimits& limits) {
  bool given = false;
  return streamPhoneSession(
      serial, script,
      [&](std::string& piece) {
        if (given) return false;
        given = true;
        piece = payload;
        return true;
      },
      limits);
}

PhoneAnswer streamPhoneSession(const std::optional<std::string>& serial, const PhoneScript& script,
                               const PhoneInput& payload, const PhoneLimits& limits) {
  std::vector<std::string> argv{"adb"};
  if (serial) argv.insert(argv.end(), {"-s", *serial});
  argv.emplace_back("shell");
  // adb exits at once when it cannot reach the phone, and may stop reading early.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  Adb adb;
  sigset_t mask;
  std::string why;
  if (!startAdb(argv, adb, mask, why)) {
    sigaction(SIGPIPE, &before, nullptr);
    PhoneAnswer failed;
    failed.stop = PhoneStop::kUnreachable;
    failed.reason = why;
    return failed;
  }
  int status = 0;
  PhoneAnswerParser parser(script.marker, limits);
  std::string err;
  const std::string first = script.marker + " v2";
  Limit limit;
  {
    const KilledOnSignal held(adb.pid);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    bool scriptGiven = false;
    const PhoneInput input = [&](std::string& piece) {
      if (scriptGiven) return payload(piece);
      scriptGiven = true;
      piece = script.text;
      return true;
    };
    limit = pump(adb, input, parser, err, first, limits);
    if (limit.stop != PhoneStop::kNone || parser.failed()) kill(-adb.pid, SIGKILL);
    while (waitpid(adb.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // What adb left running in its group goes with it.
    kill(-adb.pid, SIGKILL);
  }
  sigaction(SIGPIPE, &before, nullptr);

  const bool ranOnOutput = parser.ran();
  PhoneAnswer answer = parser.finish();
  if (answer.stop == PhoneStop::kMalformed) {
    answer.ended = false;
  } else if (!answer.ended) {
    explainStop(answer, limit, limits, err, first, ranOnOutput, status);
  }
  return answer;
}
