// This program's own fclose records which file each close ends, then closes it for real.
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "jpeg_oal.h"
#include "support/kernel_tree.h"

namespace {

std::vector<std::string> closed;
// Limits the record to the reader's own closes; writing the test tree and the test framework may
// close files as well.
bool recording = false;

}  // namespace

extern "C" int fclose(FILE* file) {
  using Close = int (*)(FILE*);
  // RTLD_NEXT finds the definition that follows this program's own in the search order, so the
  // call below does not come back here.
  static const Close realClose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "fclose"));
  if (recording) {
    char target[PATH_MAX] = {};
    // A FILE does not carry its path, but the descriptor's link does. It has to be read before the
    // real close, which ends the descriptor.
    const std::string link = "/proc/self/fd/" + std::to_string(fileno(file));
    // readlink writes no terminator; the zeroed array and the byte held back supply it. When the
    // link can't be read, nothing is recorded.
    if (readlink(link.c_str(), target, sizeof target - 1) > 0) {
      const std::string path(target);
      closed.push_back(path.substr(path.rfind('/') + 1));
    }
  }
  return realClose(file);
}

namespace {

class InterposeFcloseTest : public KernelTreeTest {
 protected:
  // Records the closes of the scaling reader on two clusters whose CPU 4 has the given list.
  std::vector<std::string> closesWith(const std::string& affected4) {
    tree_.write({{kCpuDir + "cpu0/cpufreq/scaling_available_frequencies", "1 2\n"},
                 {kCpuDir + "cpu0/cpufreq/affected_cpus", "0\n"},
                 {kCpuDir + "cpu4/cpufreq/scaling_available_frequencies", "3\n"},
                 {kCpuDir + "cpu4/cpufreq/affected_cpus", affected4}});
    VCodecCPUInfo info{};
    info.nr_clusters = 2;
    info.cpumask[0] = 0x0f;
    info.cpumask[1] = 0xf0;
    // Cleared and switched on only after the tree is written, and switched off right after the
    // query.
    closed.clear();
    recording = true;
    rc_ = VCodecQueryOPPTableFromScalingAvailableFrequencies(&info);
    recording = false;
    return closed;
  }
  // Result of the latest query, kept apart because closesWith returns the closes.
  int32_t rc_ = 0;
};

TEST_F(InterposeFcloseTest, AffectedListClosesBeforeTheFrequencyList) {
  const std::vector<std::string> both = {"affected_cpus", "scaling_available_frequencies"};
  EXPECT_EQ((std::vector<std::string>{both[0], both[1], both[0], both[1]}), closesWith("4 5\n"));
  EXPECT_EQ(0, rc_);
  // The list "5 6" lacks CPU 4, the lowest CPU of mask 0xf0, so the query fails, yet both files
  // must still be closed in the same order.
  EXPECT_EQ((std::vector<std::string>{both[0], both[1], both[0], both[1]}), closesWith("5 6\n"));
  EXPECT_EQ(-1, rc_);
}

}  // namespace
