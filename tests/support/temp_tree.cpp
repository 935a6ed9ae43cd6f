// SPDX-License-Identifier: Apache-2.0
#include "support/temp_tree.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace {

int removeEntry(const char* path, const struct stat* /*status*/, int /*type*/,
                struct FTW* /*walk*/) {
  return ::remove(path);
}

void makeDirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
}

std::string tmpDir() {
  const char* tmp = getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

}  // namespace

TempTree::TempTree() : TempTree(tmpDir()) {}

TempTree::TempTree(const std::string& base) {
  std::string pattern = base + "/oal.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + base);
  root_ = pattern;
}

TempTree TempTree::inMemory() {
  struct stat st {};
  return stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? TempTree("/dev/shm") : TempTree();
}

TempTree::~TempTree() { nftw(root_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

void TempTree::write(const std::string& relative, const std::string& text) const {
  const std::string path = root_ + "/" + relative;
  makeDirs(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

void TempTree::write(const std::vector<KernelText>& files) const {
  for (const KernelText& file : files) write(file.path, file.text);
}

void TempTree::remove(const std::string& relative) const {
  unlink((root_ + "/" + relative).c_str());
}
