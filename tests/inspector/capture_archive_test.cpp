// SPDX-License-Identifier: Apache-2.0
#include "capture_archive.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_tree.h"
#include "tree.h"

namespace {

std::string readAll(const std::string& path) {
  const TreeRead read = readTreeFile("", path, kPolicyCap);
  EXPECT_TRUE(read.ok) << path;
  return read.bytes;
}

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
  const std::string cpuinfo("processor\t: 0\n\0tail", 19);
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
  EXPECT_EQ(std::vector<std::string>{"phone" + std::string(GetParam())}, namesIn(dir_.root()));
  std::string root;
  {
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
                           std::string name;
                           for (const char* p = c.param; *p != '\0'; ++p) {
                             if (*p != '.') name += *p;
                           }
                           return name;
                         });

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

// A name taken while the archive was written is left as it is, and nothing else remains.
TEST(ArchiveWriterTest, NeverReplacesAFileAndLeavesNothingHalfWritten) {
  TempTree dir;
  const std::string name = dir.root() + "/phone.tar.gz";
  std::string why;
  {
    ArchiveWriter writer(name);
    ASSERT_TRUE(writer.open(why)) << why;
    ASSERT_TRUE(writer.addFile("/proc/cpuinfo", "x", why)) << why;
    dir.write("phone.tar.gz", "someone else's");
    EXPECT_FALSE(writer.commit(why));
    EXPECT_EQ("already exists", why);
  }
  EXPECT_EQ("someone else's", readAll(name));
  EXPECT_EQ(std::vector<std::string>{"phone.tar.gz"}, namesIn(dir.root()));
  {
    ArchiveWriter abandoned(dir.root() + "/other.tar");
    ASSERT_TRUE(abandoned.open(why)) << why;
    ASSERT_TRUE(abandoned.addFile("/proc/cpuinfo", "x", why)) << why;
  }
  EXPECT_EQ(std::vector<std::string>{"phone.tar.gz"}, namesIn(dir.root()));
}

// Not an archive: the tree's own checks decide, later.
TEST(ReplayRootTest, PassesTreesAndMissingNamesThrough) {
  TempTree dir;
  dir.write("folder.tar/proc/cpuinfo", "processor\t: 0\n");
  for (const std::string& root :
       {dir.root(), dir.root() + "/folder.tar", dir.root() + "/none.tar.gz", std::string()}) {
    const ReplayRoot replay(root);
    EXPECT_TRUE(replay.ok()) << root;
    EXPECT_EQ(root, replay.dir());
  }
  dir.write("bad.tar.gz", "not an archive");
  testing::internal::CaptureStderr();
  const ReplayRoot bad(dir.root() + "/bad.tar.gz");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(std::string::npos,
            said.find("--root " + dir.root() + "/bad.tar.gz: the archive is refused"))
      << said;
}

}  // namespace
