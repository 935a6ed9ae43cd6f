// SPDX-License-Identifier: Apache-2.0
// This program's own fopen and fclose (oal-interpose-stdio) record which kernel file each one
// opens or closes, and its fscanf each scan: the order of the readers' opens, scans and closes
// is visible.
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "jpeg_oal.h"
#include "support/interpose.h"
#include "support/kernel_tree.h"

namespace {

// Shared by the hooks and the fscanf below, so opens, scans and closes fall into one sequence.
std::vector<std::string> events;  // "open x", "miss x" (fopen failed), "close x", "scan x"
bool recording = false;
// A separate switch, because most tests compare opens and closes alone and scan events would break
// their lists.
bool recordingScans = false;

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is kept.
std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Needs a stream that is still open, since the name comes from its descriptor's link. The zeroed
// array ends the string that readlink leaves unterminated; an unreadable link gives "?".
std::string nameOf(FILE* file) {
  char target[PATH_MAX] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fileno(file));
  return readlink(link.c_str(), target, sizeof target - 1) > 0 ? baseName(target) : "?";
}

// In the format attribute, 2 is the position of the format string, and 0 says that the arguments
// come as a va_list and can't be checked here.
__attribute__((format(scanf, 2, 0))) int scan(FILE* file, const char* format, va_list args) {
  // Recorded before the read, so a scan that only meets the end of the file counts as well.
  if (recording && recordingScans) events.push_back("scan " + nameOf(file));
  return vfscanf(file, format, args);
}

}  // namespace

// <stdio.h> gives this definition the symbol that the library's fscanf calls reach
// (__isoc99_fscanf on glibc).
extern "C" int fscanf(FILE* stream, const char* format, ...) {
  // Variable arguments can't be passed on to another variadic function, so they go as a va_list to
  // vfscanf, which does the real reading without entering fscanf again.
  va_list args;
  va_start(args, format);
  const int n = scan(stream, format, args);
  va_end(args);
  return n;
}

namespace {

// The name comes from the path rather than the stream, because a failed open has no stream to ask.
void opened(const char* path, FILE* file) {
  if (recording) events.push_back((file != nullptr ? "open " : "miss ") + baseName(path));
}

// Must run before the real close, while nameOf can still look at the descriptor.
void closing(FILE* file) {
  if (recording) events.push_back("close " + nameOf(file));
}

class InterposeStdioTest : public KernelTreeTest {
 protected:
  void SetUp() override {
    KernelTreeTest::SetUp();
    setStdioHooks({.opened = opened, .closing = closing});
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp, so the hooks are gone before the base fixture cleans
    // up.
    setStdioHooks({});
    KernelTreeTest::TearDown();
  }
  template <typename Call>
  std::vector<std::string> eventsOf(Call call) {
    // Only what call does is recorded; files written between two uses leave no events. The result
    // is a copy, so clearing for the next use does not change it.
    events.clear();
    recording = true;
    call();
    recording = false;
    return events;
  }
};

TEST_F(InterposeStdioTest, TopologyClosesEachFileBeforeTheNext) {
  const std::string topo = kCpuDir + "cputopo/";
  tree_.write({{topo + "is_big_little", "1\n"},
               {topo + "nr_clusters", "2\n"},
               {topo + "little_cpumask", "0f\n"},
               {topo + "big_cpumask", "f0\n"}});
  VCodecCPUInfo info{};
  // Neither 0 nor -1, so a result seen later must come from the query.
  int32_t rc = -9;
  // The tree has no cpus_per_cluster file: the open fails, there is nothing to close, and the
  // query goes on and still succeeds.
  const std::vector<std::string> want = {
      "open is_big_little",   "close is_big_little",   "open nr_clusters",
      "close nr_clusters",    "miss cpus_per_cluster", "open little_cpumask",
      "close little_cpumask", "open big_cpumask",      "close big_cpumask"};
  EXPECT_EQ(want, eventsOf([&] { rc = VCodecQueryCPUTopoInfo(&info); }));
  EXPECT_EQ(0, rc);
}

TEST_F(InterposeStdioTest, AffectedListClosesBeforeTheFrequencyList) {
  tree_.write({{kCpuDir + "cpu0/cpufreq/scaling_available_frequencies", "1 2\n"},
               {kCpuDir + "cpu0/cpufreq/affected_cpus", "0\n"},
               {kCpuDir + "cpu4/cpufreq/scaling_available_frequencies", "3\n"}});
  VCodecCPUInfo info{};
  info.nr_clusters = 2;
  info.cpumask[0] = 0x0f;
  info.cpumask[1] = 0xf0;
  // The two files are nested: the frequency list is opened first and stays open until the affected
  // list has been read and closed.
  const std::vector<std::string> oneCpu = {"open scaling_available_frequencies",
                                           "open affected_cpus", "close affected_cpus",
                                           "close scaling_available_frequencies"};
  // One pass for each cluster, through its lowest CPU: 0 for mask 0x0f and 4 for 0xf0.
  std::vector<std::string> both = oneCpu;
  both.insert(both.end(), oneCpu.begin(), oneCpu.end());
  int32_t rc = -9;
  // Captures by reference, so each run below works on the same info and leaves its result in rc.
  const auto run = [&] { rc = VCodecQueryOPPTableFromScalingAvailableFrequencies(&info); };

  tree_.write(kCpuDir + "cpu4/cpufreq/affected_cpus", "4 5\n");
  EXPECT_EQ(both, eventsOf(run));
  EXPECT_EQ(0, rc);
  // CPU 4 missing from its own list: the same closes, in the same order, and a failure.
  tree_.write(kCpuDir + "cpu4/cpufreq/affected_cpus", "5 6\n");
  EXPECT_EQ(both, eventsOf(run));
  EXPECT_EQ(-1, rc);
  // No affected list: the frequency list is closed alone.
  path_affected_cpus[4] = nullptr;
  // The second cluster shows no "miss affected_cpus" either: a null path is not tried at all,
  // unlike a file that is absent.
  std::vector<std::string> missing = oneCpu;
  missing.insert(missing.end(),
                 {"open scaling_available_frequencies", "close scaling_available_frequencies"});
  EXPECT_EQ(missing, eventsOf(run));
  EXPECT_EQ(-1, rc);
}

// The affected-CPU list is closed before the first frequency is read from the other file.
TEST_F(InterposeStdioTest, FrequenciesAreReadOnlyAfterTheAffectedListCloses) {
  // CPU 0 is second in its own list, so finding it takes two scans: the first reads 1, the second
  // reads 0 and ends the search.
  tree_.write({{kCpuDir + "cpu0/cpufreq/scaling_available_frequencies", "1 2\n"},
               {kCpuDir + "cpu0/cpufreq/affected_cpus", "1 0\n"}});
  VCodecCPUInfo info{};
  info.nr_clusters = 1;
  info.cpumask[0] = 0x0f;
  // Switched on for this one query and off again afterwards, since the flag outlives the test.
  recordingScans = true;
  const std::vector<std::string> got =
      eventsOf([&] { EXPECT_EQ(0, VCodecQueryOPPTableFromScalingAvailableFrequencies(&info)); });
  recordingScans = false;
  // The two frequencies take three scans: one reads 1, one reads 2 and the last finds the end of
  // the file.
  const std::vector<std::string> want = {"open scaling_available_frequencies",
                                         "open affected_cpus",
                                         "scan affected_cpus",
                                         "scan affected_cpus",
                                         "close affected_cpus",
                                         "scan scaling_available_frequencies",
                                         "scan scaling_available_frequencies",
                                         "scan scaling_available_frequencies",
                                         "close scaling_available_frequencies"};
  EXPECT_EQ(want, got);
  EXPECT_EQ(2, info.nr_opps[0]);
}

TEST_F(InterposeStdioTest, CoreModelReadsTheDeviceTreeOnlyWithoutAModel) {
  // The two sources disagree on purpose: part 0xd05 gives 55 while the device tree says 57, so the
  // result also tells which one was used.
  tree_.write({{"proc/cpuinfo", "processor\t: 0\nCPU part\t: 0xd05\n"},
               {kCpuDir + "cpu0/of_node/compatible", "arm,cortex-a57"}});
  EXPECT_EQ((std::vector<std::string>{"open cpuinfo", "close cpuinfo"}),
            eventsOf([] { EXPECT_EQ(55, getProcessor(0)); }));
  tree_.write("proc/cpuinfo", "processor\t: 0\nCPU part\t: 0xd07\n");
  // Part 0xd07 yields no model from cpuinfo, so the lookup falls back to the device tree, but only
  // after closing cpuinfo.
  EXPECT_EQ((std::vector<std::string>{"open cpuinfo", "close cpuinfo", "open compatible",
                                      "close compatible"}),
            eventsOf([] { EXPECT_EQ(57, getProcessor(0)); }));
}

}  // namespace
