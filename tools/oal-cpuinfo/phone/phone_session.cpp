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
#include <vector>

#include "files/cleanup.h"
#include "files/printable.h"

namespace {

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
  const std::string first = script.marker + " " + kFrameVersion;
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
