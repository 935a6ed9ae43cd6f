// SPDX-License-Identifier: Apache-2.0
#include "capture/capture_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "files/cleanup.h"
#include "files/tree.h"
#include "support/kernel_tree.h"
#include "support/temp_tree.h"

namespace {

// Tests capture archives from writing to replay: a round trip through ArchiveWriter and
// ExtractedArchive, the refusal of hostile archives, the choice of the folder to replay, and the
// cleanup after a signal. Archives that ArchiveWriter would refuse to make come from writeArchive,
// which uses libarchive directly. Many checks compare a folder's listing before and after, so the
// blocks that end an object's life before a listing matter: the destructors do the removal under
// test. Files are read back under the policy's cap, since a kernel file's cap is too small for the
// policy used here.
std::string readAll(const std::string& path) {
  const TreeRead read = readTreeFile("", path, kPolicyCap);
  EXPECT_TRUE(read.ok) << path;
  return read.bytes;
}

// The names come in readdir's order, so a caller that expects more than one must sort them. A
// folder that cannot be opened gives an empty list, which a comparison with expected names then
// reports.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  }
  closedir(d);
  return names;
}

class ArchiveTest : public ::testing::TestWithParam<const char*> {
 protected:
  TempTree dir_;
};

// Every kind of archive holds the files, NUL bytes and all, the folders, and the policy past a
// kernel file's cap, and gives them back in a private folder that goes with it.
TEST_P(ArchiveTest, GivesBackWhatItHolds) {
  const std::string name = dir_.root() + "/phone" + GetParam();
  // The length is given because the text holds a NUL: 14 bytes up to the newline, the NUL, and 4
  // for "tail" make 19. Without it the string would end at the NUL and the test would not cover
  // what follows.
  const std::string cpuinfo("processor\t: 0\n\0tail", 19);
  // Twice a kernel file's cap, so the round trip fails if either side applies that cap to the
  // policy.
  const std::string policy(kFileCap * 2, '\x8c');
  {
    ArchiveWriter writer(name);
    std::string why;
    ASSERT_TRUE(writer.open(why)) << why;
    ASSERT_TRUE(writer.addFile("/proc/cpuinfo", cpuinfo, why)) << why;
    ASSERT_TRUE(writer.addFolder("/sys/devices/system/cpu/cputopo", why)) << why;
    ASSERT_TRUE(writer.addFile(kPolicyPath, policy, why)) << why;
    ASSERT_TRUE(writer.addFile("/CAPTURE", "# oal-cpuinfo capture\n", why)) << why;
    ASSERT_TRUE(writer.commit(why)) << why;
  }
  // The finished archive is the folder's one entry, so no partial file stays beside it after
  // commit.
  EXPECT_EQ(std::vector<std::string>{"phone" + std::string(GetParam())}, namesIn(dir_.root()));
  std::string root;
  {
    // The block ends the extracted archive's life, and root is copied out of it so that the path
    // can still be looked up afterwards.
    ExtractedArchive extracted;
    std::string why;
    ASSERT_TRUE(extracted.extract(name, why)) << why;
    root = extracted.root();
    struct stat st;
    ASSERT_EQ(0, stat(root.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_EQ(cpuinfo, readAll(root + "/proc/cpuinfo"));
    EXPECT_EQ(policy, readAll(root + kPolicyPath));
    EXPECT_EQ("# oal-cpuinfo capture\n", readAll(root + "/CAPTURE"));
    ASSERT_EQ(0, stat((root + "/sys/devices/system/cpu/cputopo").c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
  }
  struct stat st;
  EXPECT_NE(0, lstat(root.c_str(), &st)) << "the extracted folder stayed";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArchiveTest, ::testing::Values(".tar.gz", ".tgz", ".tar"),
                         [](const auto& c) {
                           // gtest takes only letters, digits and underscores in these names, so
                           // the dots are dropped: ".tar.gz" becomes "targz".
                           std::string name;
                           for (const char* p = c.param; *p != '\0'; ++p) {
                             if (*p != '.') name += *p;
                           }
                           return name;
                         });

// An ending with nothing before it, as in ".tar", is no archive name, and neither is a compression
// other than gzip.
TEST(ArchiveNamesTest, TellsAnArchiveByItsEnding) {
  for (const char* name : {"x.tar.gz", "x.tgz", "x.tar", "dir/x.tar"}) {
    EXPECT_TRUE(isArchiveName(name)) << name;
  }
  for (const char* name : {"x", "x.gz", "x.tar.bz2", ".tar", "tar"}) {
    EXPECT_FALSE(isArchiveName(name)) << name;
  }
  EXPECT_EQ(kFileCap, capOf("/proc/cpuinfo"));
  EXPECT_EQ(kPolicyCap, capOf(kPolicyPath));
}

// A name taken while the archive was written is left as it is, and nothing else remains: no
// file, and no descriptor, whether the archive was written, refused its name, or abandoned.
TEST(ArchiveWriterTest, NeverReplacesAFileAndLeavesNothingHalfWritten) {
  // Taken before any writer exists and compared after all three are gone, so a descriptor that any
  // of them kept shows up as an extra number in the set.
  const std::set<int> before = openDescriptors();
  TempTree dir;
  const std::string name = dir.root() + "/phone.tar.gz";
  std::string why;
  {
    ArchiveWriter writer(name);
    ASSERT_TRUE(writer.open(why)) << why;
    ASSERT_TRUE(writer.addFile("/proc/cpuinfo", "x", why)) << why;
    // The name is taken after open and before commit, so a check made at open alone would miss it;
    // commit itself has to refuse.
    dir.write("phone.tar.gz", "someone else's");
    EXPECT_FALSE(writer.commit(why));
    EXPECT_EQ("already exists", why);
  }
  EXPECT_EQ("someone else's", readAll(name));
  EXPECT_EQ(std::vector<std::string>{"phone.tar.gz"}, namesIn(dir.root()));
  {
    // Destroyed without a commit, so its destructor has to remove what open and addFile made.
    ArchiveWriter abandoned(dir.root() + "/other.tar");
    ASSERT_TRUE(abandoned.open(why)) << why;
    ASSERT_TRUE(abandoned.addFile("/proc/cpuinfo", "x", why)) << why;
  }
  EXPECT_EQ(std::vector<std::string>{"phone.tar.gz"}, namesIn(dir.root()));
  {
    ArchiveWriter written(dir.root() + "/done.tgz");
    ASSERT_TRUE(written.open(why)) << why;
    ASSERT_TRUE(written.addFile("/proc/cpuinfo", "x", why)) << why;
    ASSERT_TRUE(written.commit(why)) << why;
  }
  EXPECT_EQ(before, openDescriptors());
}

// Not an archive: the tree's own checks decide, later.
TEST(ReplayRootTest, PassesTreesAndMissingNamesThrough) {
  TempTree dir;
  // A folder whose name ends like an archive's: the ending alone must not send it to extraction.
  dir.write("folder.tar/proc/cpuinfo", "processor\t: 0\n");
  for (const std::string& root :
       {dir.root(), dir.root() + "/folder.tar", dir.root() + "/none.tar.gz", std::string()}) {
    const ReplayRoot replay(root);
    EXPECT_TRUE(replay.ok()) << root;
    EXPECT_EQ(root, replay.dir());
  }
  dir.write("bad.tar.gz", "not an archive");
  // Capturing starts before the constructor runs, because the refusal is printed there.
  testing::internal::CaptureStderr();
  const ReplayRoot bad(dir.root() + "/bad.tar.gz");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(std::string::npos,
            said.find("--root " + dir.root() + "/bad.tar.gz: the archive is refused"))
      << said;
}

// An entry of a hand-made archive: text is a file's bytes, a link's target, or the name a hard
// link repeats.
struct Member {
  // The AE_IF value of the entry, or 0 for a hard link, which tar marks by its target and not by a
  // file type.
  mode_t type;
  std::string name;
  std::string text;
};

// Writes members as they are, in their order, where ArchiveWriter would refuse to.
void writeArchive(const std::string& name, const std::vector<Member>& members) {
  // ASSERT_EQ returns from the function it stands in, so this one has to return void. Both
  // ".tar.gz" and ".tgz" end in "gz" and are compressed; ".tar" stays plain.
  archive* a = archive_write_new();
  if (name.ends_with("gz")) archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  ASSERT_EQ(ARCHIVE_OK, archive_write_open_filename(a, name.c_str()));
  for (const Member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_perm(e, 0644);
    if (m.type == AE_IFLNK) archive_entry_set_symlink(e, m.text.c_str());
    // A hard link is a regular entry that carries another entry's name. It gets no size and no
    // data here, since its bytes are those of the entry it repeats.
    if (m.type == 0) {
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_hardlink(e, m.text.c_str());
    } else {
      archive_entry_set_filetype(e, m.type);
    }
    // The size belongs to the header, so it must be set before archive_write_header; the data that
    // follows is held to it.
    if (m.type == AE_IFREG) archive_entry_set_size(e, static_cast<la_int64_t>(m.text.size()));
    EXPECT_EQ(ARCHIVE_OK, archive_write_header(a, e)) << m.name;
    if (m.type == AE_IFREG && !m.text.empty()) archive_write_data(a, m.text.data(), m.text.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// Every path below dir, folders with a trailing slash, in order.
std::vector<std::string> everythingIn(const std::string& dir) {
  // nftw takes a plain function pointer and passes it no argument of the caller's, so the lambda
  // cannot capture and reaches the result through these statics. found points at a local vector
  // and is valid only during the walk, and two walks must not run at once.
  static std::vector<std::string>* found = nullptr;
  static size_t prefix = 0;
  std::vector<std::string> out;
  found = &out;
  // One more than the folder's length, to skip the slash. For "/t" it is 3: "/t" itself is shorter
  // and left out, and "/t/a" gives "a".
  prefix = dir.size() + 1;
  nftw(
      dir.c_str(),
      [](const char* path, const struct stat* st, int, struct FTW*) {
        const std::string p = path;
        if (p.size() >= prefix)
          found->push_back(p.substr(prefix) + (S_ISDIR(st->st_mode) ? "/" : ""));
        return 0;
      },
      16, FTW_PHYS);
  // Sorted because the walk follows the order of the folders on disk, and the lists are compared
  // as a whole.
  std::sort(out.begin(), out.end());
  return out;
}

// TMPDIR for as long as this lives.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& dir) {
    const char* was = getenv("TMPDIR");
    // Copied before setenv, which may invalidate the text that getenv returned. had_ keeps an
    // unset TMPDIR apart from an empty one, so that the destructor restores the right one.
    if (was != nullptr) was_ = was;
    had_ = was != nullptr;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (had_) {
      setenv("TMPDIR", was_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

 private:
  std::string was_;
  bool had_ = false;
};

struct HostileCase {
  const char* name;
  std::vector<Member> members;
  std::string said;  // a part of the refusal
};

// Without a PrintTo, gtest would print the raw bytes of the case.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// ESCAPED lands two folders above the private folder if a link is ever followed.
const std::vector<Member> kEscapeDeepestFirst = {{AE_IFLNK, "x/y/z/ESCAPED", "."},
                                                 {AE_IFLNK, "x/y/z", ".."},
                                                 {AE_IFLNK, "x/y", ".."},
                                                 {AE_IFLNK, "x", "."}};

std::vector<Member> reversed(std::vector<Member> members) {
  std::reverse(members.begin(), members.end());
  return members;
}

// Each header names the archive's own top folder, so it makes nothing, and repeats are not refused
// as a name given twice; the count of entries alone can stop them.
std::vector<Member> dotHeaders(size_t count) {
  return std::vector<Member>(count, Member{AE_IFDIR, "./", ""});
}

// This table copies kEscapeDeepestFirst while it is initialised, and objects of one file are
// initialised in the order of their definitions, so it must stay below that vector. The two escape
// cases hold the same links in opposite orders and are refused for different reasons: deepest
// first, x/y/z already exists as a folder when its link comes; shallowest first, x is already a
// link when x/y comes.
const HostileCase kHostileCases[] = {
    {"EscapeDeepestFirst", kEscapeDeepestFirst, "cannot make the link x/y/z: File exists"},
    {"EscapeShallowestFirst", reversed(kEscapeDeepestFirst), "the entry x/y lies below a link"},
    {"EscapeWithAFile",
     {{AE_IFLNK, "x", "."}, {AE_IFREG, "x/ESCAPED", "out"}},
     "the entry x/ESCAPED lies below a link"},
    {"FolderThroughALink",
     {{AE_IFLNK, "x", "."}, {AE_IFDIR, "x/y", ""}},
     "the entry x/y/ lies below a link"},
    {"BelowAFile",
     {{AE_IFREG, "proc", "x"}, {AE_IFREG, "proc/cpuinfo", "x"}},
     "the entry proc/cpuinfo lies below a file"},
    {"ClimbsOut", {{AE_IFREG, "../x", "out"}}, "the entry ../x climbs out with .."},
    {"Absolute", {{AE_IFREG, "/x", "out"}}, "the entry /x has an absolute name"},
    {"LinkOut",
     {{AE_IFLNK, "passwd", "/etc/passwd"}},
     "the entry passwd is a link that leaves the archive (to /etc/passwd)"},
    {"LinksThatLeaveTogether",
     {{AE_IFLNK, "here", "."}, {AE_IFLNK, "up", "here/.."}},
     "the entry up is a link that leaves the archive (to here/..)"},
    {"NamedTwice",
     {{AE_IFREG, "proc/cpuinfo", "first"}, {AE_IFREG, "proc/cpuinfo", "second"}},
     "the entry proc/cpuinfo is named twice"},
    {"NamedTwiceAsAFolder",
     {{AE_IFDIR, "proc", ""}, {AE_IFDIR, "./proc/", ""}},
     "the entry ./proc/ is named twice"},
    {"Fifo", {{AE_IFIFO, "fifo", ""}}, "the entry fifo is a FIFO"},
    {"HardLink",
     {{AE_IFREG, "proc/cpuinfo", "x"}, {0, "hard", "proc/cpuinfo"}},
     "the entry hard is a hard link"},
    {"OverTheCap",
     {{AE_IFREG, "proc/cpuinfo", std::string(kFileCap + 1, 'x')}},
     "the entry proc/cpuinfo is larger than 1048576 bytes"},
    // Headers that name nothing count too.
    {"OneHeaderTooMany", dotHeaders(100001), "it holds more than 100000 entries"},
};

class HostileArchiveTest : public ::testing::TestWithParam<HostileCase> {
 protected:
  TempTree dir_;
};

// Refused, with nothing made outside the private folder, and the private folder gone; the
// private folder sits two folders below anything the test does not expect to change.
TEST_P(HostileArchiveTest, IsRefusedAndLeavesNothing) {
  dir_.write("a/b/tmp/keep", "");
  const std::string name = dir_.root() + "/hostile.tar.gz";
  writeArchive(name, GetParam().members);
  // Taken after the archive is written, so that a difference later can come only from the
  // extraction.
  const std::vector<std::string> before = everythingIn(dir_.root());
  std::string why;
  {
    // Declared before the extracted archive and so destroyed after it: TMPDIR stays redirected for
    // the whole of its life. The listing is compared after the block, when both are gone.
    const ScopedTmpdir tmp(dir_.root() + "/a/b/tmp");
    ExtractedArchive extracted;
    EXPECT_FALSE(extracted.extract(name, why));
    EXPECT_EQ("", extracted.root());
  }
  EXPECT_NE(std::string::npos, why.find(GetParam().said)) << why;
  EXPECT_EQ(std::string::npos, why.find("oal-cpuinfo-archive")) << why;
  EXPECT_EQ(before, everythingIn(dir_.root()));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileArchiveTest, ::testing::ValuesIn(kHostileCases),
                         [](const auto& c) { return std::string(c.param.name); });

struct TopCase {
  const char* name;
  std::vector<Member> members;
  std::string tree;  // the replayed folder below the private one, "" for itself
};

void PrintTo(const TopCase& c, std::ostream* os) { *os << c.name; }

// The replay goes down one level only when the archive's top holds a single folder, not a link,
// with a regular file CAPTURE directly in it. A "./" header does not count as something at the
// top. In the other cases the private folder itself is replayed.
const TopCase kTopCases[] = {
    {"OneFolderWithACapture",
     {{AE_IFREG, "phone-dump/CAPTURE", "#"}, {AE_IFREG, "phone-dump/proc/cpuinfo", "p"}},
     "phone-dump"},
    {"OneFolderWithADotPrefix",
     {{AE_IFDIR, "./", ""}, {AE_IFREG, "./phone-dump/CAPTURE", "#"}},
     "phone-dump"},
    {"OneFolderWithoutACapture", {{AE_IFREG, "phone-dump/proc/cpuinfo", "p"}}, ""},
    {"ACaptureBesideIt", {{AE_IFREG, "phone-dump/CAPTURE", "#"}, {AE_IFREG, "CAPTURE", "#"}}, ""},
    {"TheCaptureAtTheTop", {{AE_IFREG, "CAPTURE", "#"}, {AE_IFREG, "proc/cpuinfo", "p"}}, ""},
    {"ACaptureThatIsAFolder", {{AE_IFREG, "phone-dump/CAPTURE/notes", "#"}}, ""},
    {"ACaptureThatIsALink",
     {{AE_IFREG, "phone-dump/notes", "#"}, {AE_IFLNK, "phone-dump/CAPTURE", "notes"}},
     ""},
    {"ALinkToAFolderWithACapture",
     {{AE_IFREG, "real/CAPTURE", "#"}, {AE_IFLNK, "phone-dump", "real"}},
     ""},
};

class ArchiveTopTest : public ::testing::TestWithParam<TopCase> {
 protected:
  TempTree dir_;
};

// `tar czf phone.tar.gz phone-dump` is replayed from phone-dump.
TEST_P(ArchiveTopTest, ReplaysFromTheCapturesFolder) {
  const std::string name = dir_.root() + "/phone.tar";
  writeArchive(name, GetParam().members);
  ExtractedArchive extracted;
  std::string why;
  ASSERT_TRUE(extracted.extract(name, why)) << why;
  // The private folder's path is known only after extraction, so the expected path is built from
  // it.
  const std::string want =
      GetParam().tree.empty() ? extracted.root() : extracted.root() + "/" + GetParam().tree;
  EXPECT_EQ(want, extracted.tree());
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveTopTest, ::testing::ValuesIn(kTopCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The magic bytes decide, not the reader: it takes a plain tar whatever its name.
TEST(ArchiveWriterTest, GzipsByTheEnding) {
  TempTree dir;
  for (const char* ending : {".tar.gz", ".tgz", ".tar"}) {
    const std::string name = dir.root() + "/phone" + ending;
    ArchiveWriter writer(name);
    std::string why;
    ASSERT_TRUE(writer.open(why)) << why;
    ASSERT_TRUE(writer.addFile("/proc/cpuinfo", "processor\t: 0\n", why)) << why;
    ASSERT_TRUE(writer.commit(why)) << why;
    const std::string bytes = readAll(name);
    // A gzip stream starts with the bytes 1f 8b.
    const bool gzip = bytes.compare(0, 2, "\x1f\x8b") == 0;
    EXPECT_EQ(std::string(ending) != ".tar", gzip) << ending;
    if (!gzip) {
      // The first tar header is plain text at the start of the file, and its magic follows the
      // name, mode, owner, group, size, time, checksum, type and link name: 100 + 8 + 8 + 8 + 12 +
      // 12 + 8 + 1 + 100 = 257.
      EXPECT_EQ("ustar", bytes.substr(257, 5)) << ending;
    }
  }
}

// As tar makes its archives: 0666 less the umask.
TEST(ArchiveWriterTest, TakesTheUmasksMode) {
  TempTree dir;
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    const std::string name = dir.root() + "/phone-" + std::to_string(mask) + ".tgz";
    // The umask belongs to the whole process, so it is put back before the first assertion, which
    // could leave the test early and pass the mask on to later tests. Both open and commit run
    // under it, whichever of them sets the mode.
    const mode_t was = umask(mask);
    ArchiveWriter writer(name);
    std::string why;
    const bool made = writer.open(why) && writer.commit(why);
    umask(was);
    ASSERT_TRUE(made) << why;
    struct stat st;
    ASSERT_EQ(0, stat(name.c_str(), &st));
    // For a umask of 027 the mode is 0640: the group loses write and others lose everything.
    EXPECT_EQ(0666 & ~mask, st.st_mode & 0777) << "umask " << mask;
  }
}

// The exit status of a child that, with the handlers installed, runs hold, which raises a
// signal while it holds what it made.
int statusAfterSignal(const std::function<void()>& hold) {
  // A child process takes the signal, since the handlers end the process they run in. If hold
  // returns, _exit gives 0 without running the parent's destructors or exit handlers in the child,
  // so the test's own folder stays. A child killed by the signal instead of exiting gives -1,
  // which matches no expected status.
  const pid_t pid = fork();
  if (pid == 0) {
    installSignalCleanup();
    hold();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A signal while an archive is extracted or written leaves neither its private folder nor the
// partial file, and exits as shells do.
TEST(ArchiveSignalTest, LeavesNoPrivateFolderOrPartialFile) {
  TempTree dir;
  // Creates the folder that TMPDIR will name, and a file that must outlast the cleanup: only the
  // private folder may go.
  dir.write("tmp/keep", "");
  const std::string name = dir.root() + "/phone.tar";
  writeArchive(name, {{AE_IFREG, "proc/cpuinfo", "processor\t: 0\n"}});
  const ScopedTmpdir tmp(dir.root() + "/tmp");
  // SIGTERM is 15, so 143 is expected. A failed extraction exits with 1, which keeps a broken
  // setup from passing as a cleanup.
  EXPECT_EQ(128 + SIGTERM, statusAfterSignal([&] {
              ExtractedArchive extracted;
              std::string why;
              if (!extracted.extract(name, why)) _exit(1);
              raise(SIGTERM);
            }));
  EXPECT_EQ(std::vector<std::string>{"keep"}, namesIn(dir.root() + "/tmp"));
  for (const int number : {SIGINT, SIGHUP}) {
    EXPECT_EQ(128 + number, statusAfterSignal([&] {
                ArchiveWriter writer(dir.root() + "/out.tar.gz");
                std::string why;
                // The signal comes after an entry is added and before any commit, while the
                // partial file exists.
                if (!writer.open(why) || !writer.addFile("/proc/cpuinfo", "x", why)) _exit(1);
                raise(number);
              }));
    std::vector<std::string> names = namesIn(dir.root());
    // Two names are expected here, and readdir's order is not fixed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"phone.tar", "tmp"}), names) << "signal " << number;
  }
}

}  // namespace
