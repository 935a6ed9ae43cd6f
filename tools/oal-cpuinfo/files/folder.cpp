// SPDX-License-Identifier: Apache-2.0
#include "files/folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/cleanup.h"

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

// A folder, or a link to one; a dangling link or a file in its place gives its errno.
bool isFolder(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

bool makeDirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && isFolder(path));
}

FileBeside::FileBeside(std::string path, mode_t mode) : path_(std::move(path)), mode_(mode) {}

// errno is kept: the caller reports the failure that left the file unfinished.
FileBeside::~FileBeside() {
  const int error = errno;
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
  errno = error;
}

bool FileBeside::open() {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[8];
    if (getrandom(random, sizeof random, 0) != sizeof random) return false;
    std::string name = path_ + ".partial-";
    for (unsigned char c : random) name += kDigits[c % 36];
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_);
    if (fd_ >= 0) {
      temporary_ = name;
      held_ = std::make_unique<RemovedOnSignal>(temporary_);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool FileBeside::write(const char* bytes, size_t size) const {
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

bool FileBeside::commit(bool keepExisting) {
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return false;
  if (keepExisting ? link(temporary_.c_str(), path_.c_str()) != 0
                   : rename(temporary_.c_str(), path_.c_str()) != 0) {
    return false;
  }
  if (keepExisting) unlink(temporary_.c_str());
  temporary_.clear();
  held_.reset();
  return true;
}

bool writeBeside(const std::string& path, const std::string& bytes, mode_t mode) {
  FileBeside file(path, mode);
  return file.open() && file.write(bytes.data(), bytes.size()) && file.commit();
}

bool writeWhole(const std::string& path, const std::string& bytes) {
  const std::string dir = path.substr(0, path.rfind('/'));
  return makeDirs(dir) && writeBeside(path, bytes);
}
