// SPDX-License-Identifier: Apache-2.0
// What a device path is below a root, resolved as the kernel resolves it, and bounded reads of
// it: a --root tree is outside input, so nothing in it may hang the tool, lead it out of the
// tree or make it hold a huge file.
#ifndef TOOLS_OAL_CPUINFO_FILES_TREE_H_
#define TOOLS_OAL_CPUINFO_FILES_TREE_H_

#include <stddef.h>
#include <unistd.h>

#include <string>
#include <vector>

// The most the tool reads or copies of one kernel file.
inline constexpr size_t kFileCap = size_t{1} << 20;

// A descriptor closed on every way out of its scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

enum class TreeKind {
  kMissing,  // ENOENT or ENOTDIR on the way
  kRegular,
  kDirectory,
  kSpecial,     // a FIFO, a character or block device, a socket
  kLeavesTree,  // a link whose target, resolved as the kernel does, lies outside the root
  kError,       // any other error on the way (EACCES, ELOOP, ...): error holds it
};

struct TreeEntry {
  TreeKind kind = TreeKind::kMissing;
  int error = 0;     // errno for kMissing and kError
  std::string what;  // for kSpecial "a FIFO", "a character device", ...; for kLeavesTree the
                     // place it leads to
};

// Where root + path leads, without opening it for reading, so a FIFO cannot block. root "" is
// this machine: nothing leaves it. A link may name a place inside the root by an absolute
// target; the root is compared by its real path.
TreeEntry inspectPath(const std::string& root, const std::string& path);

// The root that show and explain may re-root the library into: not "", an existing readable
// folder, and no path of paths (device paths) a special file or a link out of the tree.
// Otherwise prints "oal-cpuinfo: ..." naming the root or the path, and returns false. With no
// paths only the root itself is checked, as capture wants: it lists a special file or a link
// out of the tree in CAPTURE and copies the rest. For a tree extracted from an archive, shown is
// the archive the user gave and copy the private folder it went into: messages name the archive
// and places in it, never the private folder.
bool rootIsSafe(const std::string& root, const std::vector<std::string>& paths,
                const std::string& shown = "", const std::string& copy = "");

struct TreeRead {
  bool ok = false;         // a regular file, read whole
  int error = 0;           // errno when it could not be opened or read
  bool directory = false;  // a folder: reads nothing
  bool special = false;    // not a regular file: never opened for reading
  bool leaves = false;     // a link out of the tree: never opened
  bool too_large = false;  // larger than the cap: left unread
  std::string bytes;
};

// root + path, read whole when it is a regular file of at most cap bytes inside the tree.
TreeRead readTreeFile(const std::string& root, const std::string& path, size_t cap = kFileCap);

#endif  // TOOLS_OAL_CPUINFO_FILES_TREE_H_
