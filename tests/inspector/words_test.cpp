// SPDX-License-Identifier: Apache-2.0
#include "print/words.h"

#include <gtest/gtest.h>

#include "print/plan_words.h"

namespace {

// An affected-CPU list as the library read it: the numbers it converted, and whether text that
// is not a number ended it.
struct ListCase {
  // The test name GoogleTest shows for the case, so letters, digits and underscores only.
  const char* name;
  std::vector<int64_t> listed;
  bool converted_all;
  std::string reason;  // of the failure, for CPU 0 not among them
  std::string took;    // the file's words in explain's list
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// The list and the flag together choose the words. An empty list reads "lists no CPU" when
// everything converted and "holds no CPU number" when text stopped it at once. With numbers, a
// clean end gives "lists 4 only", and a stop gives "lists 4 5, then text that is not a number".
const ListCase kListCases[] = {
    {"OneNumber",
     {4},
     true,
     "CPU 0 is cluster 0's first CPU; cpu0/cpufreq/affected_cpus lists 4 only, so cpufreq is "
     "refused for cluster 0",
     "lists 4 only: CPU 0 is not among them"},
    {"NumbersThenText",
     {4, 5},
     false,
     "CPU 0 is cluster 0's first CPU; cpu0/cpufreq/affected_cpus lists 4 5, then text that is "
     "not a number, so cpufreq is refused for cluster 0",
     "lists 4 5, then text that is not a number: CPU 0 is not among them"},
    {"TextAtOnce",
     {},
     false,
     "CPU 0 is cluster 0's first CPU; cpu0/cpufreq/affected_cpus holds no CPU number, so cpufreq "
     "is refused for cluster 0",
     "holds no CPU number: CPU 0 is not among them"},
    {"Empty",
     {},
     true,
     "CPU 0 is cluster 0's first CPU; cpu0/cpufreq/affected_cpus lists no CPU, so cpufreq is "
     "refused for cluster 0",
     "lists no CPU: CPU 0 is not among them"},
};

class WordsAffectedList : public ::testing::TestWithParam<ListCase> {};

// The same list goes through two routes, a Failure for reasonWords and a FileFact for tookWords,
// so that both tell its end in the same way.
TEST_P(WordsAffectedList, SayWhatTheListHeldAndHowItEnded) {
  const ListCase& c = GetParam();
  Failure f;
  f.stage = Stage::kOperatingPoints;
  f.cause = Cause::kFirstCpuNotAffected;
  f.entry = {Table::kAffectedCpus, 0};
  // The expected reason names this file without the leading /sys/devices/system/cpu/.
  f.path = "/sys/devices/system/cpu/cpu0/cpufreq/affected_cpus";
  f.cluster = 0;
  f.cpu = 0;
  f.listed = c.listed;
  f.converted_all = c.converted_all;
  // The report is empty, so the words must come from the failure's own fields.
  EXPECT_EQ(c.reason, reasonWords(f, Report{}));
  FileFact file;
  // The path of a failure is optional; the dereference relies on its having been set above.
  file.path = *f.path;
  file.opened = true;
  file.took.kind = Took::Kind::kAffected;
  file.took.cpu = 0;
  file.took.listed = c.listed;
  file.took.converted_all = c.converted_all;
  EXPECT_EQ(c.took, tookWords(file, std::nullopt));
}

INSTANTIATE_TEST_SUITE_P(Cases, WordsAffectedList, ::testing::ValuesIn(kListCases),
                         [](const auto& c) { return std::string(c.param.name); });

// What is known of a file's SELinux label, and the words for it. allowed has three states: yes,
// no, and nullopt when the question was not asked, which leaves the label alone in the words.
struct LabelCase {
  const char* name;
  std::optional<bool> allowed;
  // The policy rule that the refusal quotes after its colon; it is empty in the other cases.
  std::string allow;
  std::optional<std::string> domain;
  std::string want;
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

// The wanted texts begin with a space, so that part of the format is checked too. NotAsked has no
// domain either, and its words end at the closing bracket.
const LabelCase kLabelCases[] = {
    {"Allowed", true, "", "mediacodec",
     " [u:object_r:vendor_proc_ppm:s0] mediacodec may open and read it"},
    {"Refused", false, "allow mediacodec vendor_proc_ppm:file { open read };", "mediacodec",
     " [u:object_r:vendor_proc_ppm:s0] mediacodec may not open and read it: allow mediacodec "
     "vendor_proc_ppm:file { open read };"},
    {"NotAsked", std::nullopt, "", std::nullopt, " [u:object_r:vendor_proc_ppm:s0]"},
};

class WordsLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(WordsLabel, SaysWhetherTheDomainMayReadTheFile) {
  FileFact file;
  file.label = "u:object_r:vendor_proc_ppm:s0";
  file.allowed = GetParam().allowed;
  file.allow = GetParam().allow;
  EXPECT_EQ(GetParam().want, labelWords(file, GetParam().domain));
}

INSTANTIATE_TEST_SUITE_P(Cases, WordsLabel, ::testing::ValuesIn(kLabelCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The topology step's advice counts the CPUs it names: one in the singular, more in the plural.
struct CountCase {
  const char* name;
  // Unplaced CPUs belong to no known cluster, while uncounted ones are numbered past 15; each case
  // fills one of the two lists.
  std::vector<int32_t> unplaced, uncounted;
  std::string assumption;  // as plan states it
  std::string says;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

// The assumption is repeated after "Assumed:", and the advice adds "bring it online" for one CPU
// or "bring them online" for several. Neighbouring numbers are joined as a range, so 4 and 5 read
// 4-5. For uncounted CPUs the verb and the pronoun change likewise: "CPU 16 lies" and "it", "CPUs
// 16-17 lie" and "them".
const CountCase kCountCases[] = {
    {"OneUnplaced",
     {4},
     {},
     "CPU 4, which no topology or cpufreq file of its own places (offline, its files gone), "
     "forms one more cluster",
     ". Assumed: CPU 4, which no topology or cpufreq file of its own places (offline, its files "
     "gone), forms one more cluster; bring it online and run the plan again"},
    {"TwoUnplaced",
     {4, 5},
     {},
     "CPUs 4-5, which no topology or cpufreq file of their own places (offline, their files "
     "gone), form one more cluster",
     ". Assumed: CPUs 4-5, which no topology or cpufreq file of their own places (offline, their "
     "files gone), form one more cluster; bring them online and run the plan again"},
    {"OneUncounted", {}, {16}, "", ". CPU 16 lies past 15: the record's nr_cpus does not count it"},
    {"TwoUncounted",
     {},
     {16, 17},
     "",
     ". CPUs 16-17 lie past 15: the record's nr_cpus does not count them"},
};

class WordsCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(WordsCount, AgreesWithTheNumberOfCpus) {
  PlanStep step;
  step.fix.kind = Fix::Kind::kTopology;
  // One placed cluster of CPUs 0 to 3 makes the unplaced CPU 4 the next number after it.
  step.fix.clusters.clusters = {{0, 1, 2, 3}};
  step.fix.clusters.unplaced = GetParam().unplaced;
  step.fix.uncounted = GetParam().uncounted;
  step.fix.assumption = GetParam().assumption;
  const std::string advice = stepAdvice(step);
  // The advice holds other words besides the part under test, so that part is searched for, and
  // the whole advice is printed when it is not found.
  EXPECT_NE(std::string::npos, advice.find(GetParam().says)) << advice;
}

INSTANTIATE_TEST_SUITE_P(Cases, WordsCount, ::testing::ValuesIn(kCountCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
