// SPDX-License-Identifier: Apache-2.0
#include "capture/capture_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "files/cleanup.h"
#include "files/folder.h"
#include "files/printable.h"
#include "files/tree.h"

namespace {

// Beyond a capture's size by far: an archive that unpacks to more is refused.
constexpr size_t kMaxTotalBytes = size_t{512} << 20;
// Headers, pax records and skipped data included: well above what the bytes written allow.
constexpr size_t kMaxReadBytes = size_t{640} << 20;
constexpr size_t kMaxEntries = 100000;
constexpr size_t kBlockBytes = size_t{64} * 1024;

bool endsWith(const std::string& text, const char* end) {
  const size_t n = strlen(end);
  return text.size() > n && text.compare(text.size() - n, n, end) == 0;
}

bool gzipped(const std::string& name) {
  return endsWith(name, ".tar.gz") || endsWith(name, ".tgz");
}

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  for (const std::filesystem::path& part : std::filesystem::path(path).relative_path()) {
    if (!part.empty()) parts.push_back(part.string());
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t k = 0; k < count; ++k) out += (k == 0 ? "" : "/") + parts[k];
  return out;
}

// An entry's name as a relative path below the folder ("proc/cpuinfo"), "" for the top
// itself; nothing, with why, for a name that would land elsewhere.
std::optional<std::string> relativeName(const char* raw, std::string& why) {
  if (raw == nullptr || raw[0] == '\0') {
    why = "an entry has no name";
    return std::nullopt;
  }
  const std::string name = raw;
  if (name[0] == '/') {
    why = "the entry " + name + " has an absolute name";
    return std::nullopt;
  }
  std::vector<std::string> kept;
  for (const std::string& part : components(name)) {
    if (part == "..") {
      why = "the entry " + name + " climbs out with ..";
      return std::nullopt;
    }
    if (part != ".") kept.push_back(part);
  }
  return joined(kept, kept.size());
}

// Whether a link at relative, to target, stays inside the folder when read as written.
bool targetInside(const std::string& relative, const std::string& target) {
  if (target.empty() || target[0] == '/') return false;
  std::vector<std::string> at = components(relative);
  at.pop_back();
  for (const std::string& part : components(target)) {
    if (part == ".") continue;
    if (part == "..") {
      if (at.empty()) return false;
      at.pop_back();
    } else {
      at.push_back(part);
    }
  }
  return true;
}

const char* kindOf(mode_t type) {
  switch (type) {
    case AE_IFIFO: return "a FIFO";
    case AE_IFCHR: return "a character device";
    case AE_IFBLK: return "a block device";
    case AE_IFSOCK: return "a socket";
    default: return "not a file, folder or link";
  }
}

// Closed and freed on every way out of its scope.
class Reader {
 public:
  Reader() : a_(archive_read_new()) {
    archive_read_support_filter_gzip(a_);
    archive_read_support_format_tar(a_);
    archive_read_support_format_gnutar(a_);
  }
  ~Reader() { archive_read_free(a_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  archive* get() const { return a_; }

 private:
  archive* a_;
};

// The folder of parts[0, count) below top, made where missing. Each component is opened with
// O_NOFOLLOW, so a link on the way (ELOOP) or a file (ENOTDIR) stops the walk: nothing is ever
// made through a link, whatever order the archive's entries come in. The descriptor or -errno.
int openFolder(int top, const std::vector<std::string>& parts, size_t count) {
  int dir = fcntl(top, F_DUPFD_CLOEXEC, 0);
  for (size_t k = 0; k < count && dir >= 0; ++k) {
    const char* name = parts[k].c_str();
    int next = -1;
    if (mkdirat(dir, name, 0755) == 0 || errno == EEXIST) {
      next = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    const int error = errno;
    close(dir);
    if (next < 0) return -error;
    dir = next;
  }
  return dir >= 0 ? dir : -errno;
}

// Writes an archive's entries below the folder top, each checked first and each made with *at()
// calls on its parent's descriptor. Each step gives the refusal, if any.
class Unpacker {
 public:
  Unpacker(int top, std::string root, archive* a) : top_(top), root_(std::move(root)), a_(a) {}

  std::optional<std::string> entry(archive_entry* e) {
    // Every header counts, "./" too: ten million of them cost time even when each says nothing.
    if (++headers_ > kMaxEntries) return "it holds more than 100000 entries";
    if (std::optional<std::string> read = readTooMuch()) return read;
    std::string wrong;
    const std::optional<std::string> name = relativeName(archive_entry_pathname(e), wrong);
    if (!name) return wrong;
    const mode_t type = archive_entry_filetype(e);
    if (name->empty()) {
      if (type == AE_IFDIR) return std::nullopt;
      return "an entry names the top folder itself";
    }
    const std::string shown = archive_entry_pathname(e);
    if (archive_entry_hardlink(e) != nullptr) return "the entry " + shown + " is a hard link";
    if (!seen_.insert(*name).second) return "the entry " + shown + " is named twice";
    const std::vector<std::string> parts = components(*name);
    for (size_t k = 1; k < parts.size(); ++k) {
      if (links_.contains(joined(parts, k))) return "the entry " + shown + " lies below a link";
    }
    if (type != AE_IFDIR && type != AE_IFLNK && type != AE_IFREG) {
      return "the entry " + shown + " is " + kindOf(type);
    }
    const Fd parent(openFolder(top_, parts, parts.size() - 1));
    if (parent.get() < 0) return cannot("make", shown, -parent.get());
    const char* leaf = parts.back().c_str();
    switch (type) {
      case AE_IFDIR: return folder(parent.get(), leaf, shown);
      case AE_IFLNK: return link(e, parent.get(), leaf, *name, shown);
      default: return file(e, parent.get(), leaf, *name, shown);
    }
  }

  // Links that each stay inside may still lead out together: each is resolved as the kernel
  // resolves it, through the links made, once all are there.
  std::optional<std::string> linksStayInside() const {
    for (const auto& [relative, to] : links_) {
      if (inspectPath(root_, "/" + relative).kind == TreeKind::kLeavesTree) {
        std::string why = "the entry " + relative + " is a link that leaves the archive (to ";
        why += to;
        return why + ")";
      }
    }
    return std::nullopt;
  }

  // The decompressed stream, headers and skipped data included, is bounded as well as what is
  // written: a small archive may unpack to a stream without end.
  std::optional<std::string> readTooMuch() const {
    if (archive_filter_bytes(a_, 0) <= static_cast<la_int64_t>(kMaxReadBytes)) return std::nullopt;
    return "it unpacks to more than 640 MiB";
  }

 private:
  static std::string cannot(const char* what, const std::string& shown, int error) {
    if (error == ELOOP) return "the entry " + shown + " lies below a link";
    if (error == ENOTDIR) return "the entry " + shown + " lies below a file";
    return std::string("cannot ") + what + " " + shown + ": " + strerror(error);
  }

  static std::optional<std::string> folder(int parent, const char* leaf, const std::string& shown) {
    struct stat st;
    if (mkdirat(parent, leaf, 0755) == 0) return std::nullopt;
    if (errno == EEXIST && fstatat(parent, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
      return std::nullopt;
    }
    return cannot("make", shown, errno);
  }

  std::optional<std::string> link(archive_entry* e, int parent, const char* leaf,
                                  const std::string& name, const std::string& shown) {
    const char* to = archive_entry_symlink(e);
    if (to == nullptr || !targetInside(name, to)) {
      return "the entry " + shown + " is a link that leaves the archive (to " +
             (to != nullptr ? to : "nothing") + ")";
    }
    if (symlinkat(to, parent, leaf) != 0) return cannot("make the link", shown, errno);
    links_[name] = to;
    return std::nullopt;
  }

  // The header's size may lie: the bytes are counted as they come. O_EXCL never opens what is
  // there already, a link least of all.
  std::optional<std::string> file(archive_entry* e, int parent, const char* leaf,
                                  const std::string& name, const std::string& shown) {
    const size_t cap = capOf("/" + name);
    const std::string tooLarge =
        "the entry " + shown + " is larger than " + std::to_string(cap) + " bytes";
    if (archive_entry_size_is_set(e) != 0 && archive_entry_size(e) > static_cast<la_int64_t>(cap)) {
      return tooLarge;
    }
    const Fd out(openat(parent, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0) return cannot("write", shown, errno);
    std::vector<char> block(kBlockBytes);
    size_t size = 0;
    la_ssize_t n = 0;
    while ((n = archive_read_data(a_, block.data(), block.size())) > 0) {
      size += static_cast<size_t>(n);
      if (size > cap) return tooLarge;
      if (total_ + size > kMaxTotalBytes) return "it unpacks to more than 512 MiB";
      if (std::optional<std::string> read = readTooMuch()) return read;
      if (!writeAll(out.get(), block.data(), static_cast<size_t>(n))) {
        return cannot("write", shown, errno);
      }
    }
    if (n < 0) return std::string("cannot be read: ") + archive_error_string(a_);
    total_ += size;
    return std::nullopt;
  }

  static bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
      const ssize_t n = write(fd, bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) errno = ENOSPC;
      if (n <= 0) return false;
      bytes += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  int top_;
  std::string root_;
  archive* a_;
  std::map<std::string, std::string> links_;
  std::set<std::string> seen_;
  size_t headers_ = 0;
  size_t total_ = 0;
};

// The one folder at the top of an extracted archive when it is all there is and holds a
// CAPTURE, as `tar czf phone.tar.gz phone-dump` makes it; "" otherwise.
std::string onlyCaptureFolder(const std::string& root) {
  DIR* d = opendir(root.c_str());
  if (d == nullptr) return "";
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  closedir(d);
  if (names.size() != 1 || names[0] == "CAPTURE") return "";
  std::string folder = root + "/" + names[0];
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  if (lstat((folder + "/CAPTURE").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  return folder;
}

}  // namespace

bool isArchiveName(const std::string& name) { return endsWith(name, ".tar") || gzipped(name); }

size_t capOf(const std::string& devicePath) {
  return devicePath == kPolicyPath ? kPolicyCap : kFileCap;
}

ArchiveWriter::ArchiveWriter(std::string name) : name_(std::move(name)) {}

ArchiveWriter::~ArchiveWriter() {
  if (archive_ != nullptr) archive_write_free(archive_);
}

// The archive gets the umask's mode, as tar gives it.
bool ArchiveWriter::open(std::string& why) {
  file_ = std::make_unique<FileBeside>(name_, 0666);
  if (!file_->open()) {
    why = std::string("cannot be made: ") + strerror(errno);
    return false;
  }
  // libarchive writes to the descriptor but leaves it open: it is ours to close.
  archive_ = archive_write_new();
  if (gzipped(name_)) archive_write_add_filter_gzip(archive_);
  archive_write_set_format_pax_restricted(archive_);
  if (archive_write_open_fd(archive_, file_->fd()) != ARCHIVE_OK) {
    why = archive_error_string(archive_);
    return false;
  }
  return true;
}

bool ArchiveWriter::addParents(const std::string& relative, std::string& why) {
  const std::vector<std::string> parts = components(relative);
  for (size_t k = 1; k < parts.size(); ++k) {
    if (!addFolder("/" + joined(parts, k), why)) return false;
  }
  return true;
}

bool ArchiveWriter::addFolder(const std::string& path, std::string& why) {
  const std::string relative = joined(components(path), components(path).size());
  if (folders_.contains(relative)) return true;
  if (!addParents(relative, why)) return false;
  folders_.insert(relative);
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, relative.c_str());
  archive_entry_set_filetype(e, AE_IFDIR);
  archive_entry_set_perm(e, 0755);
  archive_entry_set_mtime(e, time(nullptr), 0);
  const bool ok = archive_write_header(archive_, e) == ARCHIVE_OK;
  archive_entry_free(e);
  if (!ok) why = archive_error_string(archive_);
  return ok;
}

bool ArchiveWriter::addFile(const std::string& path, const std::string& bytes, std::string& why) {
  const std::string relative = joined(components(path), components(path).size());
  if (!addParents(relative, why)) return false;
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, relative.c_str());
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0644);
  archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
  archive_entry_set_mtime(e, time(nullptr), 0);
  bool ok = archive_write_header(archive_, e) == ARCHIVE_OK;
  archive_entry_free(e);
  if (ok && !bytes.empty()) {
    ok = archive_write_data(archive_, bytes.data(), bytes.size()) ==
         static_cast<la_ssize_t>(bytes.size());
  }
  if (!ok) why = archive_error_string(archive_);
  return ok;
}

bool ArchiveWriter::commit(std::string& why) {
  const bool closed = archive_write_close(archive_) == ARCHIVE_OK;
  if (!closed) why = archive_error_string(archive_);
  archive_write_free(archive_);
  archive_ = nullptr;
  if (!closed) return false;
  // A link, unlike a rename, never replaces a file that took the name meanwhile.
  if (!file_->commit(true)) {
    why = errno == EEXIST ? std::string("already exists") : std::string(strerror(errno));
    return false;
  }
  return true;
}

ExtractedArchive::~ExtractedArchive() = default;

void ExtractedArchive::remove() {
  folder_.reset();
  root_.clear();
  tree_.clear();
}

bool ExtractedArchive::extract(const std::string& name, std::string& why) {
  folder_ = std::make_unique<TempFolder>("archive");
  if (!*folder_) {
    why = std::string("no temporary folder: ") + strerror(errno);
    folder_.reset();
    return false;
  }
  root_ = folder_->path();
  const Reader reader;
  archive* a = reader.get();
  std::optional<std::string> refusal;
  const Fd top(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (top.get() < 0) {
    refusal = std::string("no temporary folder: ") + strerror(errno);
  } else if (archive_read_open_filename(a, name.c_str(), kBlockBytes) != ARCHIVE_OK) {
    refusal = std::string("cannot be read: ") + archive_error_string(a);
  }
  Unpacker unpacker(top.get(), root_, a);
  archive_entry* e = nullptr;
  int rc = ARCHIVE_EOF;
  while (!refusal && (rc = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
    refusal = unpacker.entry(e);
  }
  if (!refusal && rc != ARCHIVE_EOF) {
    refusal = std::string("cannot be read: ") + archive_error_string(a);
  }
  if (!refusal) refusal = unpacker.readTooMuch();
  if (!refusal) refusal = unpacker.linksStayInside();
  if (!refusal) {
    tree_ = onlyCaptureFolder(root_);
    if (tree_.empty()) tree_ = root_;
    return true;
  }
  why = *refusal;
  remove();
  return false;
}

ReplayRoot::ReplayRoot(const std::string& root) : given_(root) {
  struct stat st;
  if (!isArchiveName(root) || stat(root.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::string why;
  if (!archive_.extract(root, why)) {
    fprintf(stderr, "oal-cpuinfo: --root %s: the archive is refused: %s\n", printable(root).c_str(),
            printable(why).c_str());
    ok_ = false;
  }
}

bool ReplayRoot::safe(const std::vector<std::string>& paths) const {
  if (dir().empty()) return true;
  std::string copy;
  if (!archive_.root().empty()) {
    char* real = realpath(archive_.root().c_str(), nullptr);
    if (real != nullptr) copy = real;
    free(real);
  }
  return rootIsSafe(dir(), paths, given_, copy);
}
