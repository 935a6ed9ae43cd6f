// SPDX-License-Identifier: Apache-2.0
#include "files/folder.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "capture/capture_archive.h"
#include "support/temp_tree.h"

namespace {

// A writer of bytes into a path, as one of the tool's callers writes a file.
struct WriterCase {
  const char* name;
  std::function<bool(const std::string& path, const std::string& bytes)> write;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (const dirent* e = d != nullptr ? readdir(d) : nullptr) names.insert(e->d_name);
  if (d != nullptr) closedir(d);
  return names;
}

const WriterCase kWriterCases[] = {
    {"WriteBeside", [](const std::string& p, const std::string& b) { return writeBeside(p, b); }},
    {"WriteWhole", [](const std::string& p, const std::string& b) { return writeWhole(p, b); }},
    {"ArchiveWriter",
     [](const std::string& p, const std::string& b) {
       ArchiveWriter writer(p);
       std::string why;
       return writer.open(why) && writer.addFile("/CAPTURE", b, why) && writer.commit(why);
     }},
};

class FolderWriters : public ::testing::TestWithParam<WriterCase> {
 protected:
  TempTree tree_;
};

// Links planted at the names a writer could pick beside its destination are neither followed
// nor removed, and nothing of the writer's own stays.
TEST_P(FolderWriters, NeverWritesThroughAPlantedLink) {
  tree_.write("victim", "keep\n");
  const std::string dir = tree_.root() + "/out";
  mkdir(dir.c_str(), 0755);
  const std::string victim = tree_.root() + "/victim";
  const std::string path = dir + "/kit.tar";
  for (const char* suffix : {".partial", ".tmp", "~"}) {
    ASSERT_EQ(0, symlink(victim.c_str(), (path + suffix).c_str()));
  }
  ASSERT_TRUE(GetParam().write(path, std::string(4096, 'x')));
  EXPECT_EQ("keep\n", contentOf(victim));
  struct stat st;
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_GE(st.st_size, 4096);
  const std::set<std::string> want = {".",           "..",      "kit.tar", "kit.tar.partial",
                                      "kit.tar.tmp", "kit.tar~"};
  EXPECT_EQ(want, namesIn(dir));
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderWriters, ::testing::ValuesIn(kWriterCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
