// SPDX-License-Identifier: Apache-2.0
#include "files/tree.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/kernel_tree.h"

namespace {

enum class Make { kFile, kFolder, kFifo, kSocket, kLink };

// A file (target is its text), a folder, a FIFO, a socket or a link (target is where it
// points; @ROOT stands for the tree's real path, @NAME for its last component).
struct Node {
  Make make;
  std::string path;
  std::string target;
};

// Links in the root's own path are resolved, because the places that inspectPath reports are real
// paths. If realpath fails the root is used as given, and free accepts the null.
std::string realRoot(const std::string& root) {
  char* real = realpath(root.c_str(), nullptr);
  std::string out = real != nullptr ? real : root;
  free(real);
  return out;
}

// @ROOT, @PARENT and @NAME of a tree spelled out.
std::string expand(std::string text, const std::string& root) {
  const std::string real = realRoot(root);
  // For a tree at /tmp/t1 the parent is /tmp and the name is t1, so "../../@NAME/proc/real" can
  // leave the tree and come back into it.
  const std::string parent = real.substr(0, real.rfind('/'));
  const std::string name = real.substr(real.rfind('/') + 1);
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"@ROOT", real}, {"@PARENT", parent}, {"@NAME", name}}) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      text.replace(at, key.size(), value);
      // Steps over the text just put in, so a value that itself holds the key is not expanded
      // again without end.
      at += value.size();
    }
  }
  return text;
}

// Makes each folder above the last component, from the top down; the last component itself is left
// to the caller. The search starts at 1 to pass over the leading slash.
void makeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    // The result is ignored because many of these folders exist already, the tree's root among
    // them.
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
}

// Makes the nodes in the order given. An ASSERT in here marks the test as failed but returns from
// this function alone, so the calling test still runs on.
void build(const TempTree& tree, const std::vector<Node>& nodes) {
  for (const Node& n : nodes) {
    const std::string path = tree.root() + "/" + n.path;
    makeParents(path);
    switch (n.make) {
      case Make::kFile: tree.write(n.path, n.target); break;
      case Make::kFolder: ASSERT_EQ(0, mkdir(path.c_str(), 0755)) << path; break;
      case Make::kFifo: ASSERT_EQ(0, mkfifo(path.c_str(), 0644)) << path; break;
      case Make::kLink:
        // The link's target need not exist, which the dangling cases rely on.
        ASSERT_EQ(0, symlink(expand(n.target, tree.root()).c_str(), path.c_str())) << path;
        break;
      case Make::kSocket: {
        // Bound through a short relative name: a socket path has a small limit.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string dir = path.substr(0, path.rfind('/'));
        const std::string name = path.substr(path.rfind('/') + 1);
        // One byte less than the array is copied into zeroed memory, so the name stays terminated.
        strncpy(addr.sun_path, name.c_str(), sizeof addr.sun_path - 1);
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
        // The working folder belongs to the whole process, so it is changed for the bind alone and
        // put back straight after.
        ASSERT_EQ(0, chdir(dir.c_str()));
        const int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ASSERT_EQ(0, chdir(cwd));
        close(fd);
        // Checked only after the working folder is restored and the descriptor closed, so a failed
        // bind leaves neither behind. Closing the descriptor does not remove the socket's name
        // from the folder.
        ASSERT_EQ(0, bound);
        break;
      }
    }
  }
}

// Names such as ENOENT make the expectations readable; a number without a name is given as digits.
std::string errorName(int error) {
  const char* name = strerrorname_np(error);
  return name != nullptr ? name : std::to_string(error);
}

// One line per result, so that the expectations of a table read as text.
std::string describe(const TreeEntry& e) {
  // There is no default, so a compiler that warns about switches can point out a new kind. The "?"
  // after it is for a value outside the enumeration.
  switch (e.kind) {
    case TreeKind::kMissing: return "missing " + errorName(e.error);
    case TreeKind::kRegular: return "regular";
    case TreeKind::kDirectory: return "directory";
    case TreeKind::kSpecial: return "special " + e.what;
    case TreeKind::kLeavesTree: return "leaves " + e.what;
    case TreeKind::kError: return "error " + errorName(e.error);
  }
  return "?";
}

std::string describe(const TreeRead& r) {
  if (r.ok) return "read " + std::to_string(r.bytes.size());
  // The first flag that is set names the refusal, and the error counts only when none is.
  std::string out = r.directory   ? "directory"
                    : r.special   ? "special"
                    : r.leaves    ? "leaves"
                    : r.too_large ? "too large"
                                  : "error " + errorName(r.error);
  // A refused read must hand over no bytes. The words added here match no expectation, so a case
  // that keeps partial data fails.
  if (!r.bytes.empty()) out += " with bytes";
  return out;
}

// What run gives in a child whose openat2 answers ENOSYS, as under qemu-user: the resolver by
// hand does all the work there.
std::string withoutOpenat2(const std::function<std::string()>& run) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  // A seccomp filter cannot be taken off again, so it is put on a child and the test program keeps
  // its openat2.
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Loads the system call's number. If it is openat2 the next instruction answers ENOSYS;
    // otherwise the jump skips that one and the call is allowed.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{sizeof filter / sizeof filter[0], filter};
    // Stays the answer when openat2 could not be taken away. It matches no expectation, so the
    // test fails instead of passing on the ordinary path. The filter needs PR_SET_NO_NEW_PRIVS
    // first, as an unprivileged process may not install one without it.
    std::string out = "no seccomp";
    // qemu-user refuses seccomp, and has no openat2 to take away.
    if ((prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0) ||
        (syscall(__NR_openat2, AT_FDCWD, ".", nullptr, 0) < 0 && errno == ENOSYS)) {
      out = run();
    }
    if (write(fds[1], out.data(), out.size()) < 0) _exit(1);
    // _exit leaves at once, so the child does not run the test program's exit handlers or flush
    // its copied output buffers.
    _exit(0);
  }
  // While the parent holds a write end, its read would not come to an end after the child has
  // finished.
  close(fds[1]);
  std::string out;
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  // Waited for only after the pipe is drained: a child with more to say than the pipe holds would
  // otherwise block in write while the parent waits. The status is not used, because a child that
  // dies early shows up as missing text.
  waitpid(pid, &status, 0);
  return out;
}

class TreeTest : public KernelTreeTest {};

struct InspectCase {
  const char* name;
  std::vector<Node> nodes;
  // The path as the device would name it, with a leading slash; it is looked up below the tree's
  // root.
  std::string path;
  std::string want;  // describe()'s words, @ROOT and @PARENT expanded
};

// Named in test output by its name; its bytes hold padding.
void PrintTo(const InspectCase& c, std::ostream* os) { *os << c.name; }

// Both names are used by the tables below and must stay defined before them, as the tables'
// initialisers run in order. The link lies in sys/devices/system/cpu/cpu0, so four ".." lead up to
// sys.
const std::string kOfNode = "sys/devices/system/cpu/cpu0/of_node";
const std::string kCpu0Node = "sys/firmware/devicetree/base/cpus/cpu@0";

// A link is judged by where it ends. From proc, "../../elsewhere" climbs to the root and then to
// its parent, so it leaves; extra ".." stop at /. A link that goes out and returns by the root's
// name is inside. One that leaves need not have an existing target, while a dangling one inside is
// just missing. Below a folder link, the rest of the path is added to the target: proc to /etc
// makes /proc/passwd /etc/passwd.
const InspectCase kInspectCases[] = {
    {"RegularFile", {{Make::kFile, "proc/cpuinfo", "x"}}, "/proc/cpuinfo", "regular"},
    {"Folder", {{Make::kFolder, "proc/cpuinfo", ""}}, "/proc/cpuinfo", "directory"},
    {"TheRootItself", {}, "/", "directory"},
    {"Missing", {{Make::kFolder, "proc", ""}}, "/proc/cpuinfo", "missing ENOENT"},
    {"BelowAFile", {{Make::kFile, "proc", "x"}}, "/proc/cpuinfo", "missing ENOTDIR"},
    {"Fifo", {{Make::kFifo, "proc/cpuinfo", ""}}, "/proc/cpuinfo", "special a FIFO"},
    {"Socket", {{Make::kSocket, "proc/cpuinfo", ""}}, "/proc/cpuinfo", "special a socket"},
    {"AbsoluteLinkOut",
     {{Make::kLink, "proc/cpuinfo", "/etc/passwd"}},
     "/proc/cpuinfo",
     "leaves /etc/passwd"},
    {"LinkToDevNull",
     {{Make::kLink, "proc/cpuinfo", "/dev/null"}},
     "/proc/cpuinfo",
     "leaves /dev/null"},
    {"DotDotClimbsOut",
     {{Make::kLink, "proc/cpuinfo", "../../elsewhere"}},
     "/proc/cpuinfo",
     "leaves @PARENT/elsewhere"},
    {"DotDotStopsAtSlash",
     {{Make::kLink, "proc/cpuinfo", "../../../../../../../../../../../../etc/passwd"}},
     "/proc/cpuinfo",
     "leaves /etc/passwd"},
    {"FolderLinkOut", {{Make::kLink, "proc", "/etc"}}, "/proc/passwd", "leaves /etc/passwd"},
    {"DanglingLinkOut",
     {{Make::kLink, "proc/cpuinfo", "/no/such/place"}},
     "/proc/cpuinfo",
     "leaves /no/such/place"},
    {"OfNodeLinkInside",
     {{Make::kFile, kCpu0Node + "/compatible", "arm,cortex-a55"},
      {Make::kLink, kOfNode, "../../../../firmware/devicetree/base/cpus/cpu@0"}},
     "/" + kOfNode + "/compatible",
     "regular"},
    {"AbsoluteLinkInside",
     {{Make::kFile, kCpu0Node + "/compatible", "arm,cortex-a55"},
      {Make::kLink, kOfNode, "@ROOT/" + kCpu0Node}},
     "/" + kOfNode + "/compatible",
     "regular"},
    {"OutAndBackIn",
     {{Make::kFile, "proc/real", "x"}, {Make::kLink, "proc/cpuinfo", "../../@NAME/proc/real"}},
     "/proc/cpuinfo",
     "regular"},
    {"DanglingLinkInside",
     {{Make::kLink, "proc/cpuinfo", "nothing-here"}},
     "/proc/cpuinfo",
     "missing ENOENT"},
    {"LinkLoop",
     {{Make::kLink, "proc/a", "b"}, {Make::kLink, "proc/b", "a"}},
     "/proc/a",
     "error ELOOP"},
    {"FifoBehindALinkInside",
     {{Make::kFifo, "real/fifo", ""}, {Make::kLink, "proc", "real"}},
     "/proc/fifo",
     "special a FIFO"},
};

class TreeInspects : public TreeTest, public ::testing::WithParamInterface<InspectCase> {};

TEST_P(TreeInspects, ResolvesAsTheKernelDoes) {
  build(tree_, GetParam().nodes);
  const std::string want = expand(GetParam().want, tree_.root());
  EXPECT_EQ(want, describe(inspectPath(tree_.root(), GetParam().path)));
  // The same words are expected when openat2 answers ENOSYS, so the two ways of resolving a path
  // cannot drift apart unnoticed.
  EXPECT_EQ(want,
            withoutOpenat2([&] { return describe(inspectPath(tree_.root(), GetParam().path)); }))
      << "by hand";
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeInspects, ::testing::ValuesIn(kInspectCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(TreeTest, SeesACharacterDeviceInTheTree) {
  const std::string path = tree_.root() + "/null";
  // Making a device node takes a privilege that a test run may not have; the test is then skipped,
  // not failed.
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod: " << strerror(errno);
  }
  EXPECT_EQ("special a character device", describe(inspectPath(tree_.root(), "/null")));
  EXPECT_EQ("special", describe(readTreeFile(tree_.root(), "/null")));
}

TEST_F(TreeTest, OnThisMachineNothingLeaves) {
  // With an empty root the paths are this machine's own and there is no tree to leave. The link to
  // /etc/passwd, which is refused in a tree, is followed here to a regular file.
  build(tree_, {{Make::kLink, "passwd", "/etc/passwd"}});
  EXPECT_EQ("regular", describe(inspectPath("", tree_.root() + "/passwd")));
  EXPECT_EQ("special a character device", describe(inspectPath("", "/dev/null")));
  EXPECT_EQ("directory", describe(inspectPath("", "/")));
  EXPECT_EQ("missing ENOENT", describe(inspectPath("", "/no/such/file")));
}

// A folder beside the root whose name begins with the root's is outside it, however a link
// names it.
TEST_F(TreeTest, ASiblingThatSharesTheRootsNameIsOutside) {
  // Comparing names by prefix alone would take ".../phone-other" to be below ".../phone"; the
  // match must end at a slash or at the end of the name.
  build(tree_, {{Make::kFile, "phone-other/secret", "x"},
                {Make::kFile, "phone/proc/real", "x"},
                {Make::kLink, "phone/proc/relative", "../../phone-other/secret"},
                {Make::kLink, "phone/proc/absolute", "@ROOT/phone-other/secret"},
                {Make::kLink, "phone/proc/folder", "../../phone-other"}});
  // The root under test is the folder phone, whereas @ROOT in the links above is the whole tree.
  // So "@ROOT/phone-other" is a real place just beside the root.
  const std::string root = tree_.root() + "/phone";
  const std::string outside = realRoot(tree_.root()) + "/phone-other";
  // device path|describe()'s words
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/proc/relative", "leaves " + outside + "/secret"},
      {"/proc/absolute", "leaves " + outside + "/secret"},
      {"/proc/folder/secret", "leaves " + outside + "/secret"},
      {"/proc/real", "regular"},
  };
  for (const auto& [device, want] : cases) {
    // A plain copy, because before C++20 a lambda may not capture a structured binding.
    const std::string path = device;
    EXPECT_EQ(want, describe(inspectPath(root, path))) << path;
    EXPECT_EQ(want, withoutOpenat2([&] { return describe(inspectPath(root, path)); }))
        << path << " by hand";
    // The file holds the one byte "x". A read reports that a path leaves, but not where to.
    const std::string read = want == "regular" ? "read 1" : "leaves";
    EXPECT_EQ(read, describe(readTreeFile(root, path))) << path;
  }
}

// openat2 answers EAGAIN to a lookup through ".." while a rename happens anywhere; renames
// beside the reads make it answer so now and then, and every read must still succeed.
TEST_F(TreeTest, ReadsThroughDotDotWhileFilesAreRenamed) {
  build(tree_, {{Make::kFile, kCpu0Node + "/compatible", "arm,cortex-a55"},
                {Make::kLink, kOfNode, "../../../../firmware/devicetree/base/cpus/cpu@0"},
                {Make::kFile, "elsewhere/a", ""}});
  // Read by one thread and written by the other, so it must be atomic.
  std::atomic<bool> stop{false};
  const std::string a = tree_.root() + "/elsewhere/a";
  const std::string b = tree_.root() + "/elsewhere/b";
  std::thread renamer([&] {
    // A pause between pairs lets the reads run under memcheck, which runs one thread at a time.
    while (!stop.load()) {
      // Each pair of renames ends with the file back under its first name, so the next round can
      // start the same way.
      rename(a.c_str(), b.c_str());
      rename(b.c_str(), a.c_str());
      usleep(10);
    }
  });
  // Failures are counted, not asserted in the loop: an early return would destroy the thread
  // before it is joined, which ends the program.
  int failed = 0;
  std::string last;
  for (int k = 0; k < 2000; ++k) {
    // The path goes through the of_node link, whose target begins with "..", so each read makes
    // the kind of lookup that a rename disturbs.
    const TreeRead read = readTreeFile(tree_.root(), "/" + kOfNode + "/compatible");
    if (!read.ok) {
      ++failed;
      last = describe(read);
    }
  }
  // Must come before the join, which would otherwise wait for a loop that does not end.
  stop.store(true);
  renamer.join();
  EXPECT_EQ(0, failed) << last;
}

TEST_F(TreeTest, AMissingRootIsMissing) {
  EXPECT_EQ("missing ENOENT", describe(inspectPath(tree_.root() + "/none", "/proc/cpuinfo")));
}

struct ReadCase {
  const char* name;
  std::vector<Node> nodes;
  // The most bytes a read may give. The path read is /proc/cpuinfo in each case.
  size_t cap;
  std::string want;
};

// Named in test output by its name; its bytes hold padding.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// The cap itself is allowed: 64 bytes at a cap of 64 are read, 65 are too large. An absent file,
// which inspectPath calls missing, is a plain ENOENT error to a reader. The links out use the full
// kFileCap, so their refusal does not hang on a small cap.
const ReadCase kReadCases[] = {
    {"AtTheCap", {{Make::kFile, "proc/cpuinfo", std::string(64, 'x')}}, 64, "read 64"},
    {"OneOverTheCap", {{Make::kFile, "proc/cpuinfo", std::string(65, 'x')}}, 64, "too large"},
    {"Empty", {{Make::kFile, "proc/cpuinfo", ""}}, 64, "read 0"},
    {"Folder", {{Make::kFolder, "proc/cpuinfo", ""}}, 64, "directory"},
    {"Fifo", {{Make::kFifo, "proc/cpuinfo", ""}}, 64, "special"},
    {"LinkOut", {{Make::kLink, "proc/cpuinfo", "/etc/passwd"}}, kFileCap, "leaves"},
    {"DotDotOut",
     {{Make::kLink, "proc/cpuinfo", "../../../../../../../../../etc/passwd"}},
     kFileCap,
     "leaves"},
    {"Missing", {}, 64, "error ENOENT"},
    {"LinkInside",
     {{Make::kFile, "real", "abc"}, {Make::kLink, "proc/cpuinfo", "../real"}},
     64,
     "read 3"},
    {"AbsoluteLinkInside",
     {{Make::kFile, "real", "abcd"}, {Make::kLink, "proc/cpuinfo", "@ROOT/real"}},
     64,
     "read 4"},
};

class TreeReads : public TreeTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(TreeReads, ReadsOnlyWhatIsSafe) {
  build(tree_, GetParam().nodes);
  // One lambda for both runs, so they read the same path with the same cap.
  const auto read = [&] {
    return describe(readTreeFile(tree_.root(), "/proc/cpuinfo", GetParam().cap));
  };
  EXPECT_EQ(GetParam().want, read());
  EXPECT_EQ(GetParam().want, withoutOpenat2(read)) << "by hand";
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeReads, ::testing::ValuesIn(kReadCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(TreeTest, ReadsAFileByteForByte) {
  std::string text;
  // 7 is odd, so k * 7 goes through all 256 byte values before it repeats, zero and line feed
  // included. 10240 bytes hold that round 40 times, so a read that stops at a zero or alters line
  // ends shows.
  for (int k = 0; k < 10 * 1024; ++k) text += static_cast<char>(k * 7);
  tree_.write("proc/cpuinfo", text);
  const TreeRead read = readTreeFile(tree_.root(), "/proc/cpuinfo");
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(text, read.bytes);
  EXPECT_EQ(text,
            withoutOpenat2([&] { return readTreeFile(tree_.root(), "/proc/cpuinfo").bytes; }));
}

// Kernel files give a size of 0, so the cap must hold while reading.
TEST_F(TreeTest, BoundsAKernelFileOfNoSize) {
  // The file is longer than 16 bytes, so the read must notice that more follows, and must drop
  // what it has taken so far.
  const TreeRead small = readTreeFile("", "/proc/self/status", 16);
  EXPECT_TRUE(small.too_large);
  EXPECT_TRUE(small.bytes.empty());
  const TreeRead whole = readTreeFile("", "/proc/self/status");
  ASSERT_TRUE(whole.ok);
  // VmHWM stands well below the first lines, so finding it shows that the read did not stop early.
  EXPECT_NE(std::string::npos, whole.bytes.find("VmHWM"));
}

struct SafeCase {
  const char* name;
  std::vector<Node> nodes;
  std::string root;  // @ROOT is the tree
  bool safe;
  // Compared in full, so an accepted root must print nothing.
  std::string said;  // all of standard error, @ROOT expanded as given to rootIsSafe
};

// Named in test output by its name; its bytes hold padding.
void PrintTo(const SafeCase& c, std::ostream* os) { *os << c.name; }

// The paths handed to rootIsSafe along with the root; the cases put their FIFO or link at one of
// these.
const std::vector<std::string> kDevicePaths = {"/proc/cpuinfo",
                                               "/sys/devices/system/cpu/cputopo/nr_clusters"};

// The first three roots are refused for themselves, the next two for what lies at a device path.
// An absent path or a folder there is accepted, as is a link that stays inside.
const SafeCase kSafeCases[] = {
    {"Empty", {}, "", false, "oal-cpuinfo: --root is empty\n"},
    {"Missing", {}, "@ROOT/none", false, "oal-cpuinfo: --root @ROOT/none does not exist\n"},
    {"AFile",
     {{Make::kFile, "file", ""}},
     "@ROOT/file",
     false,
     "oal-cpuinfo: --root @ROOT/file is not a directory\n"},
    {"FifoAtAPath",
     {{Make::kFifo, "sys/devices/system/cpu/cputopo/nr_clusters", ""}},
     "@ROOT",
     false,
     "oal-cpuinfo: --root @ROOT: /sys/devices/system/cpu/cputopo/nr_clusters is a FIFO\n"},
    {"LinkOutAtAPath",
     {{Make::kLink, "proc/cpuinfo", "/etc/passwd"}},
     "@ROOT",
     false,
     "oal-cpuinfo: --root @ROOT: /proc/cpuinfo is a link that leaves the tree (to "
     "/etc/passwd)\n"},
    {"MissingAndFolderPathsAreFine", {{Make::kFolder, "proc/cpuinfo", ""}}, "@ROOT", true, ""},
    {"LinkInsideIsFine",
     {{Make::kFile, "real", "x"}, {Make::kLink, "proc/cpuinfo", "../real"}},
     "@ROOT",
     true,
     ""},
};

class TreeSafety : public TreeTest, public ::testing::WithParamInterface<SafeCase> {};

TEST_P(TreeSafety, RefusesWhatWouldHangOrLeave) {
  build(tree_, GetParam().nodes);
  // The root as a user gives it: the tree's own spelling, not its real path.
  std::string root = GetParam().root;
  // Replaces @ROOT at the front only. The empty root does not match and is passed on as it is,
  // which the first case needs.
  if (root.compare(0, 5, "@ROOT") == 0) root = tree_.root() + root.substr(5);
  std::string said = GetParam().said;
  // expand() is not used here, because it would put in the real path, while the message repeats
  // the root as it was given.
  for (size_t at = said.find("@ROOT"); at != std::string::npos; at = said.find("@ROOT", at)) {
    said.replace(at, 5, tree_.root());
  }
  ::testing::internal::CaptureStderr();
  // The result is kept until the capture has ended, so that a failed check's own output does not
  // land in the captured text.
  const bool safe = rootIsSafe(root, kDevicePaths);
  EXPECT_EQ(said, ::testing::internal::GetCapturedStderr());
  EXPECT_EQ(GetParam().safe, safe);
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeSafety, ::testing::ValuesIn(kSafeCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
