// SPDX-License-Identifier: Apache-2.0
#include "capture.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "capture_list.h"
#include "paths.h"
#include "tree.h"

namespace {

struct Fetched {
  std::string status;  // "copied", "missing", "permission denied", ...
  std::string bytes;
};

// Only absolute paths without ".." land below DIR, so nothing is written outside it.
bool plainPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  size_t start = 1;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

std::string statusOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "missing";
    case EACCES:
    case EPERM: return "permission denied";
    default: return std::string("read error: ") + strerror(error);
  }
}

// Through the tree's own checks: a special file or a link out of the tree is never opened, and
// a file over the cap is left out rather than cut short.
Fetched fetchLocal(const std::string& root, const std::string& path) {
  TreeRead r = readTreeFile(root, path, kFileCap);
  if (r.ok) return {"copied", std::move(r.bytes)};
  if (r.directory) return {"directory", {}};
  if (r.special) return {"not a regular file", {}};
  if (r.leaves) return {"link leaves the tree", {}};
  if (r.too_large) return {"too large", {}};
  return {statusOfErrno(r.error), {}};
}

struct Run {
  int exit = -1;
  std::string out, err;
};

// Runs a program without a shell, collecting both of its outputs.
Run runProgram(const std::vector<std::string>& argv) {
  Run run;
  int outPipe[2];
  int errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return run;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    fprintf(stderr, "cannot run %s: %s\n", args[0], strerror(errno));
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (pid > 0 && open > 0 && poll(fds, 2, -1) > 0) {
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, size_t(n));
      } else {
        fds[k].fd = -1;
        --open;
      }
    }
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.exit = WEXITSTATUS(status);
  }
  return run;
}

// adb's text split into lines; old adb over a pty ends each with CR LF, and the CR is no part
// of what the phone said.
std::vector<std::string> adbLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// A path as one word of the phone's shell.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class Adb {
 public:
  explicit Adb(const std::optional<std::string>& serial) {
    base_ = {"adb"};
    if (serial) base_.insert(base_.end(), {"-s", *serial});
  }

  Run run(std::vector<std::string> args) const {
    std::vector<std::string> argv = base_;
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
  }

  // One status line per path, from the phone's own shell; a few paths a call, since old adb
  // daemons take short commands only.
  std::vector<std::string> statuses(const std::vector<std::string>& paths) const {
    static const char kCheck[] =
        "s() { if [ -d \"$1\" ]; then echo directory; elif [ ! -e \"$1\" ]; then echo missing; "
        "elif e=$(cat \"$1\" 2>&1 >/dev/null); then echo ok; else echo \"error $e\"; fi; }; ";
    std::vector<std::string> out;
    for (size_t first = 0; first < paths.size(); first += 12) {
      std::string command = kCheck;
      const size_t last = std::min(paths.size(), first + 12);
      for (size_t k = first; k < last; ++k) command += "s " + shellQuoted(paths[k]) + "; ";
      const Run r = run({"shell", command});
      const std::vector<std::string> lines = adbLines(r.out);
      for (size_t k = first; k < last; ++k) {
        const size_t line = k - first;
        if (r.exit != 0) {
          out.push_back("error adb shell failed");
        } else {
          out.push_back(line < lines.size() ? lines[line] : "error no answer from adb shell");
        }
      }
    }
    return out;
  }

  Fetched fetch(const std::string& path, const std::string& status) const {
    if (status == "ok") {
      const Run r = run({"exec-out", "cat " + shellQuoted(path) + " 2>/dev/null"});
      // Held whole already, but listed as a local capture lists it, so a replay reads alike.
      if (r.exit == 0 && r.out.size() > kFileCap) return {"too large", {}};
      if (r.exit == 0) return {"copied", r.out};
      return {"read error: adb exec-out failed", {}};
    }
    if (status == "missing" || status == "directory") return {status, {}};
    if (status.find("Permission denied") != std::string::npos ||
        status.find("Operation not permitted") != std::string::npos) {
      return {"permission denied", {}};
    }
    return {"read error: " + (status.size() > 6 ? status.substr(6) : status), {}};
  }

 private:
  std::vector<std::string> base_;
};

bool emptyOrAbsent(const std::string& dir, std::string& why) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) {
    why = "is not a directory";
    return false;
  }
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    why = "cannot be read";
    return false;
  }
  bool empty = true;
  while (const dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) empty = false;
  }
  closedir(d);
  if (!empty) why = "exists and is not empty";
  return empty;
}

bool makeDirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Written whole under a temporary name, then renamed: a file is there complete or not at all.
bool writeWhole(const std::string& path, const std::string& bytes) {
  const std::string dir = path.substr(0, path.rfind('/'));
  if (!makeDirs(dir)) return false;
  const std::string temporary = path + ".partial";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  const bool ok = close(fd) == 0 && done == bytes.size();
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::string now() {
  char text[32];
  const time_t t = time(nullptr);
  struct tm utc;
  gmtime_r(&t, &utc);
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The source, the time, and the table entries that name no file.
CaptureList listHeader(const CaptureSource& source) {
  CaptureList list;
  if (source.adb) {
    list.source = source.serial ? "adb, serial " + *source.serial : std::string("adb");
  } else {
    list.source = source.root.empty() ? std::string("this machine") : "root " + source.root;
  }
  list.time = now();
  for (const PathEntry& entry : libraryEntries()) {
    if (entry.path == nullptr) {
      list.lines.push_back({"null entry", entry.name});
    } else if (entry.path[0] == '\0') {
      list.lines.push_back({"empty entry", entry.name});
    }
  }
  return list;
}

}  // namespace

int capture(const std::string& dir, const CaptureSource& source) {
  std::string why;
  if (!emptyOrAbsent(dir, why)) {
    fprintf(stderr, "oal-cpuinfo: capture: %s %s\n", dir.c_str(), why.c_str());
    return 2;
  }
  const Adb adb(source.serial);
  if (source.adb) {
    const Run state = adb.run({"get-state"});
    if (state.exit != 0) {
      std::string words;
      for (const std::string& line : adbLines(state.err))
        words += (words.empty() ? "" : "; ") + line;
      fprintf(stderr, "oal-cpuinfo: capture: adb cannot reach the phone: %s\n",
              words.empty() ? "no answer" : words.c_str());
      return 1;
    }
  }
  if (!makeDirs(dir)) {
    fprintf(stderr, "oal-cpuinfo: capture: cannot make %s: %s\n", dir.c_str(), strerror(errno));
    return 1;
  }

  CaptureList list = listHeader(source);

  const std::vector<std::string> paths = allPaths();
  std::vector<std::string> statuses;
  if (source.adb) statuses = adb.statuses(paths);
  int copied = 0;
  for (size_t k = 0; k < paths.size(); ++k) {
    const std::string& path = paths[k];
    Fetched f;
    if (!plainPath(path)) {
      f.status = "refused: not a plain absolute path";
    } else {
      f = source.adb ? adb.fetch(path, statuses[k]) : fetchLocal(source.root, path);
    }
    if (f.status == "copied" && !writeWhole(dir + path, f.bytes)) {
      f.status = std::string("not written: ") + strerror(errno);
    }
    // Nothing is copied from a folder, but an empty one in its place replays what the library
    // met: a file that opens and reads nothing.
    if (f.status == "directory") makeDirs(dir + path);
    if (f.status == "copied") ++copied;
    list.lines.push_back({f.status, path});
  }
  if (!writeWhole(dir + "/CAPTURE", formatCaptureList(list))) {
    fprintf(stderr, "oal-cpuinfo: capture: cannot write %s/CAPTURE\n", dir.c_str());
    return 1;
  }
  printf("captured %d of %zu files into %s (list in %s/CAPTURE)\n", copied, paths.size(),
         dir.c_str(), dir.c_str());
  return 0;
}
