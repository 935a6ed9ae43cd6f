// SPDX-License-Identifier: Apache-2.0
#include "files/cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

namespace {

// Fixed storage, so the handler allocates nothing and reads only what is whole: a slot's path
// is written before the slot is marked in use.
constexpr int kSlots = 16;
char paths[kSlots][PATH_MAX];
std::atomic<bool> used[kSlots];
std::atomic<pid_t> child{0};

// Each level holds a buffer on the stack, which the handler shares with the code it stopped.
constexpr int kDeepest = 256;

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

void removeBelow(int dir, int depth);

// One entry of an open folder, a folder with all below it; whether it is gone.
bool removeEntry(int dir, const char* name, int depth) {
  if (unlinkat(dir, name, 0) == 0) return true;
  const int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return false;
  if (depth < kDeepest) removeBelow(sub, depth + 1);
  close(sub);
  return unlinkat(dir, name, AT_REMOVEDIR) == 0;
}

// rm -r below an open folder, with system calls only (getdents64 rather than readdir, which
// allocates); never follows a link.
void removeBelow(int dir, int depth) {
  alignas(LinuxDirent64) char buffer[1024];
  // "." and ".." come back on every read: a pass that removes nothing ends the walk.
  for (bool removed = true; removed;) {
    removed = false;
    long n = 0;
    while ((n = syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0) {
      for (long at = 0; at < n;) {
        const auto* e = reinterpret_cast<const LinuxDirent64*>(buffer + at);
        at += e->d_reclen;
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (removeEntry(dir, e->d_name, depth)) removed = true;
      }
    }
    // Entries removed shift the folder's offsets: read it again from the start.
    lseek(dir, 0, SEEK_SET);
  }
}

void removePath(const char* path) {
  if (unlink(path) == 0) return;
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  removeBelow(dir, 0);
  close(dir);
  rmdir(path);
}

void onSignal(int number) {
  const pid_t group = child.load();
  if (group > 0) {
    kill(-group, SIGKILL);
    waitpid(group, nullptr, 0);
  }
  for (int k = 0; k < kSlots; ++k) {
    if (used[k].load()) removePath(paths[k]);
  }
  _exit(128 + number);
}

}  // namespace

void removeTree(const std::string& path) { removePath(path.c_str()); }

void installSignalCleanup() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigfillset(&action.sa_mask);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

RemovedOnSignal::RemovedOnSignal(const std::string& path) : slot_(-1) {
  if (path.size() >= PATH_MAX) return;
  for (int k = 0; k < kSlots; ++k) {
    if (used[k].load()) continue;
    memcpy(paths[k], path.c_str(), path.size() + 1);
    used[k].store(true);
    slot_ = k;
    return;
  }
}

RemovedOnSignal::~RemovedOnSignal() {
  if (slot_ >= 0) used[slot_].store(false);
}

KilledOnSignal::KilledOnSignal(pid_t group) { child.store(group); }

KilledOnSignal::~KilledOnSignal() { child.store(0); }
