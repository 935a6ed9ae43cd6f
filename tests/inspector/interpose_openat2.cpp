// SPDX-License-Identifier: Apache-2.0
// The tree's lookups when openat2 answers EAGAIN, as it does for a lookup through ".." whenever
// a rename or a mount happens anywhere on the machine. This program's syscall() hides libc's
// and answers EAGAIN to the openat2 calls a test picks; everything else passes through.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "files/tree.h"
#include "support/interpose.h"
#include "support/kernel_tree.h"

namespace {

// openat2 calls numbered from 0 since the test began; those from first, count of them (-1 for
// all), answer EAGAIN.
struct Answers {
  int first = 0;
  int count = 0;
};
Answers answers;
int calls = 0;

bool answersEagain() {
  const int call = calls++;
  return call >= answers.first && (answers.count < 0 || call < answers.first + answers.count);
}

}  // namespace

// libc declares it with a reserved parameter name.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& arg : a) arg = va_arg(args, long);
  va_end(args);
#ifdef __NR_openat2
  if (number == __NR_openat2 && answersEagain()) {
    errno = EAGAIN;
    return -1;
  }
#endif
  static const auto real = nextDefinition<long (*)(long, ...)>("syscall");
  return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

namespace {

struct EagainCase {
  const char* name;
  Answers answers;
};

const EagainCase kEagainCases[] = {
    // The lookup finds the file; the open that follows is the one refused.
    {"OnceWhenOpening", {1, 1}},
    {"OnceWhenLooking", {0, 1}},
    {"EveryTimeWhenOpening", {1, -1}},
    {"EveryTime", {0, -1}},
};

void PrintTo(const EagainCase& c, std::ostream* os) { *os << c.name; }

class TreeEagain : public KernelTreeTest, public ::testing::WithParamInterface<EagainCase> {};

std::string describe(const TreeRead& r) {
  if (r.ok) return "read " + r.bytes;
  if (r.leaves) return "leaves";
  return "error " + std::to_string(r.error);
}

// Each read starts the count again, so that every read meets the same answers.
std::string readWith(const Answers& with, const std::string& root, const std::string& path) {
  answers = with;
  calls = 0;
  std::string out = describe(readTreeFile(root, path));
  answers = {};
  return out;
}

TEST_P(TreeEagain, ReadsWhatItWouldReadWithoutIt) {
  const std::string node = "sys/firmware/devicetree/base/cpus/cpu@0";
  tree_.write(node + "/compatible", "arm,cortex-a55");
  tree_.write("proc/cpuinfo", "processor\t: 0\n");
  tree_.write(kCpuDir + "cpu0/online", "1\n");
  ASSERT_EQ(0, symlink(("../../../../../" + node).c_str(),
                       (tree_.root() + "/" + kCpuDir + "cpu0/of_node").c_str()));
  ASSERT_EQ(0, symlink("../../../../../../../etc", (tree_.root() + "/proc/etc").c_str()));
  const std::string root = tree_.root();
  const Answers with = GetParam().answers;
  EXPECT_EQ("read processor\t: 0\n", readWith(with, root, "/proc/cpuinfo"));
  EXPECT_EQ("read arm,cortex-a55", readWith(with, root, "/" + kCpuDir + "cpu0/of_node/compatible"));
  EXPECT_EQ("leaves", readWith(with, root, "/proc/etc/passwd"));
  EXPECT_EQ("error " + std::to_string(ENOENT), readWith(with, root, "/proc/none"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeEagain, ::testing::ValuesIn(kEagainCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
