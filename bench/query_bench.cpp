// SPDX-License-Identifier: Apache-2.0
// What one query costs against the I/O it cannot avoid. Each case is timed beside its floor:
// open, read(2) to the end and close exactly the files that the call reads, in its order.
// Then one call of each case runs in a traced child, and its system calls are counted.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jpeg_oal.h"
#include "scoped_paths.h"

#ifndef OAL_DEVICES_DIR
#error OAL_DEVICES_DIR names tests/data/devices
#endif

namespace {

// Every fopen of the library's while recording: the files a call reads, in its order.
bool recording = false;
std::vector<std::pair<std::string, bool>> opened;  // path, whether it opened
long allocations = 0;                              // malloc calls while recording

}  // namespace

// The parameters are named as libc's declaration names them.
extern "C" FILE* fopen(const char* filename, const char* modes) {
  static const auto realOpen =
      reinterpret_cast<FILE* (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "fopen"));
  FILE* file = realOpen(filename, modes);
  if (recording) {
    // Our own bookkeeping is not the library's allocation.
    recording = false;
    opened.emplace_back(filename, file != nullptr);
    recording = true;
  }
  return file;
}

// glibc's own allocator, under the name it exports for this.
extern "C" void* __libc_malloc(size_t size);  // NOLINT(bugprone-reserved-identifier)
extern "C" void* malloc(size_t size) {
  if (recording) ++allocations;
  return __libc_malloc(size);
}

namespace {

struct Case {
  std::string name;
  std::string device;
  std::function<void()> call;
};

std::vector<Case> cases() {
  return {
      {"query/sample (dumps)", "sample",
       [] {
         VCodecCPUInfo r;
         VCodecQueryCPUInfo(&r);
       }},
      {"query/oppo-r15 (cpufreq)", "oppo-r15",
       [] {
         VCodecCPUInfo r;
         VCodecQueryCPUInfo(&r);
       }},
      {"query/three clusters", "synth-three-clusters",
       [] {
         VCodecCPUInfo r;
         VCodecQueryCPUInfo(&r);
       }},
      {"getProcessor(7)/oppo-r15", "oppo-r15", [] { benchmark::DoNotOptimize(getProcessor(7)); }},
  };
}

struct Recorded {
  std::vector<std::pair<std::string, bool>> files;
  long allocations;
};

Recorded record(const Case& c) {
  opened.clear();
  allocations = 0;
  recording = true;
  c.call();
  recording = false;
  return {opened, allocations};
}

// The floor: the same files, read whole with read(2) into one buffer.
void floorOf(const std::vector<std::pair<std::string, bool>>& files) {
  char buffer[4096];
  for (const auto& [path, ok] : files) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  }
}

// The number of the system call that a stopped child is entering, or -1.
long syscallNumber(pid_t child) {
  long number = -1;
#if defined(__x86_64__)
  user_regs_struct regs;
  if (ptrace(PTRACE_GETREGS, child, nullptr, &regs) == 0) number = long(regs.orig_rax);
#elif defined(__aarch64__)
  user_pt_regs regs;
  iovec io{&regs, sizeof regs};
  if (ptrace(PTRACE_GETREGSET, child, NT_PRSTATUS, &io) == 0) number = long(regs.regs[8]);
#endif
  return number;
}

// The counting bucket of a system call.
std::string syscallName(long number) {
  if (number == SYS_openat) return "openat";
  if (number == SYS_read) return "read";
  if (number == SYS_close) return "close";
  if (number == SYS_fstat || number == SYS_newfstatat || number == SYS_statx) return "stat";
  if (number == SYS_lseek) return "lseek";
  if (number == SYS_mmap || number == SYS_brk || number == SYS_munmap) return "memory";
  return "other(" + std::to_string(number) + ")";
}

// The system calls of one call, counted in a child that ptrace follows between two markers.
std::map<std::string, int> syscallsOf(const std::function<void()>& call) {
  std::map<std::string, int> counts;
  const pid_t child = fork();
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    syscall(SYS_getppid);  // marker: counting starts
    call();
    syscall(SYS_getppid);  // marker: counting ends
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  bool entering = false;
  bool counting = false;
  int markers = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) != 0) break;
    if (waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
    // Every system call stops the child twice, on entry and then on exit.
    entering = !entering;
    if (!entering) continue;
    const long number = syscallNumber(child);
    if (number == SYS_getppid) {
      counting = ++markers == 1;
    } else if (counting) {
      ++counts[syscallName(number)];
    }
  }
  waitpid(child, &status, 0);
  return counts;
}

// Keeps each run's time by name, to print the ratios once all have run.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions, the median stands for the case.
    for (const Run& run : runs) {
      if (run.aggregate_name.empty() || run.aggregate_name == "median") {
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

// Each case's time against its floor's.
void printRatios(const std::vector<Case>& all, const std::map<std::string, double>& times) {
  printf("\n%-28s %10s %10s %7s\n", "case", "call ns", "floor ns", "ratio");
  for (const Case& c : all) {
    const auto call = times.find(c.name);
    const auto floor = times.find(c.name + " floor");
    if (call == times.end() || floor == times.end() || call->second <= 0 || floor->second <= 0) {
      continue;
    }
    printf("%-28s %10.0f %10.0f %7.2f\n", c.name.c_str(), call->second, floor->second,
           call->second / floor->second);
  }
}

// One case's system calls and allocations against what it must do. Returns whether it did
// only that.
bool reportSystemCalls(const Case& c, const Recorded& recorded) {
  const std::string dir = std::string(OAL_DEVICES_DIR) + "/" + c.device;
  std::map<std::string, int> calls;
  {
    ScopedPaths rooted(dir);
    calls = syscallsOf(c.call);
  }
  const auto& files = recorded.files;
  std::map<std::string, int> floorCalls = syscallsOf([&files] { floorOf(files); });
  const int tries = static_cast<int>(files.size());
  int opens = 0;
  for (const auto& [path, ok] : files) {
    if (ok) ++opens;
  }
  printf("%s\n", c.name.c_str());
  printf("  openat %d (files tried %d), close %d (files opened %d), read %d (the floor's %d)\n",
         calls["openat"], tries, calls["close"], opens, calls["read"], floorCalls["read"]);
  std::string others;
  for (const auto& [name, count] : calls) {
    if (name != "openat" && name != "close" && name != "read") {
      others += " " + name + " " + std::to_string(count);
    }
  }
  printf("  anything else:%s\n", others.empty() ? " none" : others.c_str());
  // stdio allocates one FILE per fopen, freed again when the open fails; a buffer of its own
  // would be one more for each file opened.
  printf("  malloc calls %ld (libc's FILE of each fopen: %d)\n", recorded.allocations, tries);
  return calls["openat"] == tries && calls["close"] == opens && others.empty() &&
         recorded.allocations == tries && calls["read"] >= opens &&
         calls["read"] <= floorCalls["read"];
}

void reportSystemCalls(const std::vector<Case>& all, const std::vector<Recorded>& recorded) {
  printf("\nsystem calls of one call, against what it must do:\n");
  bool equal = true;
  for (size_t k = 0; k < all.size(); ++k) equal = reportSystemCalls(all[k], recorded[k]) && equal;
  // A scan that stops before the end of its file needs no read(2) that returns 0.
  printf("%s\n", equal ? "every call opens and closes exactly its files, reads no more than the "
                         "floor, and makes no other system call and no allocation of its own"
                       : "SOME CALL MAKES MORE SYSTEM CALLS OR ALLOCATIONS THAN IT MUST");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Case> all = cases();
  // "--loop K N": case K alone, N times, for callgrind to count its instructions.
  if (argc == 4 && std::string(argv[1]) == "--loop") {
    const Case& c = all.at(std::stoul(argv[2]));
    ScopedPaths rooted(std::string(OAL_DEVICES_DIR) + "/" + c.device);
    for (long n = std::stol(argv[3]); n > 0; --n) c.call();
    printf("%s: %s calls\n", c.name.c_str(), argv[3]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  std::vector<Recorded> recorded;
  for (const Case& c : all) {
    // Each case re-roots for its own runs; the files are recorded once up front.
    ScopedPaths rooted(std::string(OAL_DEVICES_DIR) + "/" + c.device);
    recorded.push_back(record(c));
  }
  for (size_t k = 0; k < all.size(); ++k) {
    const Case c = all[k];
    const std::string dir = std::string(OAL_DEVICES_DIR) + "/" + c.device;
    benchmark::RegisterBenchmark(c.name.c_str(), [c, dir](benchmark::State& state) {
      ScopedPaths rooted(dir);
      for (auto _ : state) c.call();
    });
    const auto files = recorded[k].files;
    benchmark::RegisterBenchmark((c.name + " floor").c_str(), [files](benchmark::State& state) {
      for (auto _ : state) floorOf(files);
    });
  }
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  printRatios(all, reporter.times);
  reportSystemCalls(all, recorded);
  benchmark::Shutdown();
  return 0;
}
