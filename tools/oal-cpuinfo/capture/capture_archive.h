// SPDX-License-Identifier: Apache-2.0
// A capture as one archive (.tar, .tar.gz, .tgz) holding the tree and CAPTURE at its top level:
// written entry by entry, and read back into a private temporary folder for a replay. An
// archive is outside input: its entries pass the tree's checks before anything is read.
#ifndef TOOLS_OAL_CPUINFO_CAPTURE_CAPTURE_ARCHIVE_H_
#define TOOLS_OAL_CPUINFO_CAPTURE_CAPTURE_ARCHIVE_H_

#include <stddef.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/cleanup.h"
#include "files/folder.h"
#include "files/temp_folder.h"

struct archive;

// Whether name is an archive's by its ending: .tar, .tar.gz or .tgz.
bool isArchiveName(const std::string& name);

// The SELinux policy may exceed the cap of a kernel file; it has its own.
inline constexpr size_t kPolicyCap = size_t{64} << 20;
inline const std::string kPolicyPath = "/sys/fs/selinux/policy";

// The most one entry of an archive may hold: a device path's own cap.
size_t capOf(const std::string& devicePath);

// A new archive, written to a temporary file beside it and put in place by commit() only if
// nothing has taken its name meanwhile. Without commit() nothing remains.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(std::string name);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Each false sets why.
  bool open(std::string& why);
  // path is a device path ("/proc/cpuinfo") or a file of the capture's own ("/CAPTURE").
  bool addFile(const std::string& path, const std::string& bytes, std::string& why);
  bool addFolder(const std::string& path, std::string& why);
  bool commit(std::string& why);

 private:
  bool addParents(const std::string& relative, std::string& why);

  std::string name_;
  std::unique_ptr<FileBeside> file_;
  archive* archive_ = nullptr;
  std::set<std::string> folders_;
};

// An archive extracted into a private temporary folder (mode 0700), removed with this or by a
// signal. An absolute or ".." entry name, a hard link, a device, FIFO or socket, a link whose
// target leaves the folder, an entry below a link, a file over its cap, an entry named twice,
// more than 100000 headers, or more bytes than a capture can hold refuses the whole archive.
class ExtractedArchive {
 public:
  ExtractedArchive() = default;
  ~ExtractedArchive();
  ExtractedArchive(const ExtractedArchive&) = delete;
  ExtractedArchive& operator=(const ExtractedArchive&) = delete;

  // False with why when the archive is refused or cannot be read; the folder is gone then.
  bool extract(const std::string& name, std::string& why);
  // The private folder, "" when there is none.
  const std::string& root() const { return root_; }
  // The captured tree in it: the private folder, or the one folder at its top that holds a
  // CAPTURE.
  const std::string& tree() const { return tree_; }

 private:
  void remove();
  std::unique_ptr<TempFolder> folder_;
  std::string root_;
  std::string tree_;
};

// --root as show, explain and plan take it: a tree is used as it is, an archive is extracted
// for as long as this lives. When an archive is refused, ok() is false and the refusal has
// been printed, naming it.
class ReplayRoot {
 public:
  explicit ReplayRoot(const std::string& root);
  bool ok() const { return ok_; }
  // The folder to re-root the library into: the tree itself, or the extracted archive.
  const std::string& dir() const { return archive_.tree().empty() ? given_ : archive_.tree(); }
  // rootIsSafe on dir(), its messages naming the root as the user gave it.
  bool safe(const std::vector<std::string>& paths) const;

 private:
  std::string given_;
  ExtractedArchive archive_;
  bool ok_ = true;
};

#endif  // TOOLS_OAL_CPUINFO_CAPTURE_CAPTURE_ARCHIVE_H_
