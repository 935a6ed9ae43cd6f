// SPDX-License-Identifier: Apache-2.0
// Writing below a folder that the tool fills: a capture, an overlay.
#ifndef TOOLS_OAL_CPUINFO_FILES_FOLDER_H_
#define TOOLS_OAL_CPUINFO_FILES_FOLDER_H_

#include <sys/types.h>

#include <memory>
#include <string>

class RemovedOnSignal;

// Whether dir is absent or an empty folder; otherwise why says what it is.
bool emptyOrAbsent(const std::string& dir, std::string& why);

// mkdir -p; false with errno when something other than a folder is in the way.
bool makeDirs(const std::string& path);

// A file written beside path under a unique name, made with O_CREAT|O_EXCL|O_NOFOLLOW so that
// nothing planted there is followed or truncated, and put in place by commit(). Without
// commit(), or when it fails, nothing remains. Each false leaves errno.
class FileBeside {
 public:
  explicit FileBeside(std::string path, mode_t mode = 0644);
  ~FileBeside();
  FileBeside(const FileBeside&) = delete;
  FileBeside& operator=(const FileBeside&) = delete;

  bool open();
  int fd() const { return fd_; }
  // Every byte, or false (ENOSPC when the disk takes none).
  bool write(const char* bytes, size_t size) const;
  // Renamed over path; with keepExisting, linked instead, so a file that took the name
  // meanwhile stays (EEXIST).
  bool commit(bool keepExisting = false);

 private:
  std::string path_;
  mode_t mode_;
  std::string temporary_;
  int fd_ = -1;
  std::unique_ptr<RemovedOnSignal> held_;
};

// bytes into path through a FileBeside; the folder must exist.
bool writeBeside(const std::string& path, const std::string& bytes, mode_t mode = 0644);

// Written whole under a temporary name, then renamed: a file is there complete or not at all.
// False with errno (ENOSPC for a full disk) when it is not.
bool writeWhole(const std::string& path, const std::string& bytes);

#endif  // TOOLS_OAL_CPUINFO_FILES_FOLDER_H_
