// SPDX-License-Identifier: Apache-2.0
#include "files/tree.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "files/printable.h"

namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

TreeEntry ofMode(mode_t mode) {
  if (S_ISREG(mode)) return {TreeKind::kRegular, 0, {}};
  if (S_ISDIR(mode)) return {TreeKind::kDirectory, 0, {}};
  const char* what = S_ISFIFO(mode)   ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "not a regular file";
  return {TreeKind::kSpecial, 0, what};
}

TreeEntry ofErrno(int error) {
  const bool missing = error == ENOENT || error == ENOTDIR;
  return {missing ? TreeKind::kMissing : TreeKind::kError, error, {}};
}

// openat2 below the root: it fails with EXDEV as soon as a lookup would leave it, and
// qemu-user gives ENOSYS. A lookup through ".." gives EAGAIN whenever a rename or a mount
// happens anywhere on the machine meanwhile: it is tried again a few times, and then the
// caller resolves it by hand. Returns the descriptor or -errno.
int openBeneath(int rootFd, const std::string& relative, int flags) {
#ifdef __NR_openat2
  constexpr int kTries = 4;
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = -1;
  for (int k = 0; k < kTries; ++k) {
    fd = syscall(__NR_openat2, rootFd, relative.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != EAGAIN) break;
  }
  return fd >= 0 ? static_cast<int>(fd) : -errno;
#else
  (void)rootFd, (void)relative, (void)flags;
  return -ENOSYS;
#endif
}

// The kernel's answers on which a lookup below the root cannot be told from one that leaves it.
bool undecided(int error) {
  return error == EXDEV || error == ENOSYS || error == EAGAIN || error == EINVAL ||
         error == E2BIG || error == EPERM;
}

bool within(const std::string& place, const std::string& root) {
  if (root == "/") return true;
  return place.compare(0, root.size(), root) == 0 &&
         (place.size() == root.size() || place[root.size()] == '/');
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Pushes a path's components, first component last, onto a stack of those still to walk.
void pushComponents(const std::string& path, std::vector<std::string>& todo) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

// A component that cannot be looked up: if the lookup has already left the tree, whatever is
// missing out there, it leaves; otherwise the error stands.
TreeEntry missingOnTheWay(int error, const std::string& here, const std::vector<std::string>& at,
                          const std::vector<std::string>& todo, const std::string& realRoot,
                          std::string& place) {
  place = here;
  if (within(joined(at), realRoot)) return ofErrno(error);
  for (auto it = todo.rbegin(); it != todo.rend(); ++it) place += "/" + *it;
  return {TreeKind::kLeavesTree, 0, place};
}

// The link at here read into the components still to walk; an absolute target starts again
// from /. Returns 0 or the errno of the read.
int spliceLink(const std::string& here, std::vector<std::string>& at,
               std::vector<std::string>& todo) {
  char target[PATH_MAX];
  const ssize_t n = readlink(here.c_str(), target, sizeof target - 1);
  if (n < 0) return errno;
  target[n] = '\0';
  if (target[0] == '/') at.clear();
  pushComponents(target, todo);
  return 0;
}

// A lookup done component by component as the kernel does it: links followed (at most 40),
// an absolute target from /, ".." at / staying /. Fills the place it ends at, without links.
TreeEntry resolveByHand(const std::string& realRoot, const std::string& relative,
                        std::string& place) {
  std::vector<std::string> at;  // the place reached so far, as components from /
  pushComponents(realRoot, at);
  std::reverse(at.begin(), at.end());
  std::vector<std::string> todo;
  pushComponents(relative, todo);
  int links = 0;
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      if (!at.empty()) at.pop_back();
      continue;
    }
    const std::string here = joined(at) + (at.empty() ? "" : "/") + name;
    struct stat st;
    if (lstat(here.c_str(), &st) != 0)
      return missingOnTheWay(errno, here, at, todo, realRoot, place);
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return ofErrno(ELOOP);
      if (const int error = spliceLink(here, at, todo)) return ofErrno(error);
      continue;
    }
    if (!todo.empty() && !S_ISDIR(st.st_mode)) {
      place = here;
      return ofErrno(ENOTDIR);
    }
    at.push_back(name);
  }
  place = joined(at);
  if (!within(place, realRoot)) return {TreeKind::kLeavesTree, 0, place};
  struct stat st;
  if (lstat(place.c_str(), &st) != 0) return ofErrno(errno);
  return ofMode(st.st_mode);
}

std::string relativeOf(const std::string& path) {
  const size_t first = path.find_first_not_of('/');
  return first == std::string::npos ? "." : path.substr(first);
}

// What inspectPath gives, and the place without links where a regular file was found (empty
// when the kernel resolved it beneath the root itself).
TreeEntry inspect(const std::string& root, const std::string& path, std::string& place) {
  place.clear();
  if (root.empty()) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return ofErrno(errno);
    place = path;
    return ofMode(st.st_mode);
  }
  char* real = realpath(root.c_str(), nullptr);
  if (real == nullptr) return ofErrno(errno);
  const std::string realRoot = real;
  free(real);
  const std::string relative = relativeOf(path);
  const Fd rootFd(open(realRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (rootFd.get() < 0) return ofErrno(errno);
  const Fd fd(openBeneath(rootFd.get(), relative, O_PATH));
  if (fd.get() >= 0) {
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return ofErrno(errno);
    return ofMode(st.st_mode);
  }
  if (!undecided(-fd.get())) return ofErrno(-fd.get());
  return resolveByHand(realRoot, relative, place);
}

// Opens what inspect found the way it found it, so that a link swapped in meanwhile cannot lead
// elsewhere; non-blocking, in case a FIFO took the file's place. The descriptor or -errno.
int openFound(const std::string& root, const std::string& path, const std::string& place) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  if (root.empty()) {
    const int fd = open(path.c_str(), kFlags);
    return fd >= 0 ? fd : -errno;
  }
  if (!place.empty()) {
    const int fd = open(place.c_str(), kFlags | O_NOFOLLOW);
    return fd >= 0 ? fd : -errno;
  }
  char* real = realpath(root.c_str(), nullptr);
  if (real == nullptr) return -errno;
  const std::string realRoot = real;
  free(real);
  const Fd rootFd(open(realRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (rootFd.get() < 0) return -errno;
  const int fd = openBeneath(rootFd.get(), relativeOf(path), kFlags);
  if (fd >= 0 || !undecided(-fd)) return fd;
  // As inspect does: by hand, then the place found, opened without following a link.
  std::string found;
  const TreeEntry e = resolveByHand(realRoot, relativeOf(path), found);
  if (e.kind == TreeKind::kLeavesTree) return -EXDEV;
  if (e.kind == TreeKind::kMissing || e.kind == TreeKind::kError) return -e.error;
  const int byHand = open(found.c_str(), kFlags | O_NOFOLLOW);
  return byHand >= 0 ? byHand : -errno;
}

}  // namespace

TreeEntry inspectPath(const std::string& root, const std::string& path) {
  std::string place;
  return inspect(root, path, place);
}

namespace {

// A place in an archive's private copy, as the archive names it.
std::string shownPlace(const std::string& place, const std::string& copy) {
  if (copy.empty() || !within(place, copy)) return place;
  const std::string inside = place.substr(std::min(place.size(), copy.size() + 1));
  return (inside.empty() ? "the top" : inside) + " in the archive";
}

// The library opens its files with a blocking fopen: a FIFO would hang it, a device would feed
// it without end, and a link out of the tree would describe another machine.
bool pathIsSafe(const std::string& root, const std::string& path, const std::string& shown,
                const std::string& copy) {
  const TreeEntry e = inspectPath(root, path);
  if (e.kind == TreeKind::kSpecial) {
    fprintf(stderr, "oal-cpuinfo: --root %s: %s is %s\n", printable(shown).c_str(),
            printable(path).c_str(), e.what.c_str());
    return false;
  }
  if (e.kind == TreeKind::kLeavesTree) {
    fprintf(stderr, "oal-cpuinfo: --root %s: %s is a link that leaves the tree (to %s)\n",
            printable(shown).c_str(), printable(path).c_str(),
            printable(shownPlace(e.what, copy)).c_str());
    return false;
  }
  return true;
}

}  // namespace

bool rootIsSafe(const std::string& root, const std::vector<std::string>& paths,
                const std::string& shown, const std::string& copy) {
  const std::string& name = shown.empty() ? root : shown;
  if (root.empty()) {
    fprintf(stderr, "oal-cpuinfo: --root is empty\n");
    return false;
  }
  struct stat st;
  const char* why = nullptr;
  if (stat(root.c_str(), &st) != 0) {
    why = errno == ENOENT || errno == ENOTDIR ? "does not exist" : "cannot be read";
  } else if (!S_ISDIR(st.st_mode)) {
    why = "is not a directory";
  } else if (access(root.c_str(), R_OK | X_OK) != 0) {
    why = "cannot be read";
  }
  if (why != nullptr) {
    fprintf(stderr, "oal-cpuinfo: --root %s %s\n", printable(name).c_str(), why);
    return false;
  }
  return std::ranges::all_of(
      paths, [&](const std::string& path) { return pathIsSafe(root, path, name, copy); });
}

TreeRead readTreeFile(const std::string& root, const std::string& path, size_t cap) {
  TreeRead out;
  std::string place;
  const TreeEntry e = inspect(root, path, place);
  switch (e.kind) {
    case TreeKind::kRegular: break;
    case TreeKind::kDirectory: out.directory = true; return out;
    case TreeKind::kSpecial: out.special = true; return out;
    case TreeKind::kLeavesTree: out.leaves = true; return out;
    case TreeKind::kMissing:
    case TreeKind::kError: out.error = e.error; return out;
  }
  const Fd file(openFound(root, path, place));
  const int fd = file.get();
  if (fd < 0) {
    out.error = -fd;
    return out;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    out.error = errno;
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.special = true;
    return out;
  }
  // Kernel files give a size of 0 or 4096 whatever they hold, so the bound is on what is read.
  if (static_cast<uint64_t>(st.st_size) > cap) {
    out.too_large = true;
    return out;
  }
  char buffer[4096];
  for (;;) {
    const size_t room = cap + 1 - out.bytes.size();
    const ssize_t n = read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.error = errno;
      out.bytes.clear();
      return out;
    }
    if (n == 0) break;
    out.bytes.append(buffer, static_cast<size_t>(n));
    if (out.bytes.size() > cap) {
      out.too_large = true;
      out.bytes.clear();
      out.bytes.shrink_to_fit();
      return out;
    }
  }
  out.ok = true;
  return out;
}
