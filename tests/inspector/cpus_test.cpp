// SPDX-License-Identifier: Apache-2.0
#include "facts/cpus.h"

#include <gtest/gtest.h>

#include "events_fixture.h"
#include "print/words.h"

namespace {

using namespace fixture;

// Builds by hand the events that a CPU lookup records and checks the facts read back from them, so
// no phone or real cpuinfo is needed. The small builders each make one scan or one tree file,
// file() and join() put them in the order they happened, and cpuFacts turns the list into the
// facts compared. Order carries meaning: part lines belong to the processor line before them, and
// the model event comes last. cpuWhy and listedCpus are checked on events made the same way.
const Entry kCpuinfo{Table::kCpuinfo, 0};

// The result is the scan's count of converted numbers and the value is what it converted. The
// default text says 0 whatever the value is, so an expected CPU 4 or 8 can come only from the
// value.
Event processor(int result, int64_t value, const char* text = "processor\t: 0\n") {
  return scan(kCpuinfo, kProcessorFormat, result, {value}, text);
}

// Takes lines of other kinds too: the implementer line is passed with result 0 and value -1, since
// the part format does not match it.
Event part(int result, int64_t value, const char* text) {
  return scan(kCpuinfo, kPartFormat, result, {value}, text);
}

// A nonzero error gives a lone failed open with no scan after it. Otherwise the value 57 is passed
// even with result 0, where the expected "no-number" shows that it must not be used.
Events compatible(int32_t cpu, int error, int result = 0) {
  const Entry entry{Table::kCompatible, cpu};
  if (error != 0) return {open(entry, error)};
  return file(entry, {scan(entry, kCompatibleFormat, result, {57})});
}

struct CpuCase {
  const char* name;
  int32_t cpu;
  Events lookup;
  CpuinfoFact cpuinfo;
  std::optional<uint32_t> part;
  const char* device_tree;  // treeCode, "" when not consulted
  const char* model_from;   // "" for no model
};

// Named in test output by its name; its bytes hold padding.
void PrintTo(const CpuCase& c, std::ostream* os) { *os << c.name; }

std::vector<CpuCase> cases() {
  // CPU 16 and CPU 3 both come without a device tree event, yet one expects "out-of-range" and the
  // other "null-entry": with the events alike, the CPU number alone tells them apart.
  return {
      {"PartOfItsOwnBlock", 4,
       join({file(kCpuinfo,
                  {processor(1, 0), processor(1, 4), part(0, -1, "CPU implementer\t: 0x41\n"),
                   part(1, 0xd0b, "CPU part\t: 0xd0b\n")}),
             {model(4, 76)}}),
       CpuinfoFact::kPart, 0xd0b, "", "cpuinfo"},
      // The library takes the empty part line, matched without a number, and asks the tree.
      {"EmptyPartLineBeforeARealOne", 0,
       join({file(kCpuinfo, {processor(1, 0), part(-1, -1, "CPU part\t:\n")}),
             compatible(0, ENOENT),
             {model(0, -1)}}),
       CpuinfoFact::kPartWithoutNumber, std::nullopt, "ENOENT", ""},
      {"NoProcessorLine", 2,
       join({file(kCpuinfo, {processor(1, 0), processor(1, 1)}),
             compatible(2, 0, 1),
             {model(2, 57)}}),
       CpuinfoFact::kNoProcessorLine, std::nullopt, "number", "device-tree"},
      {"NoPartLineAfterIt", 1,
       join({file(kCpuinfo, {processor(1, 1)}), compatible(1, 0, 0), {model(1, -1)}}),
       CpuinfoFact::kNoPartLine, std::nullopt, "no-number", ""},
      {"Unreadable", 0, join({{open(kCpuinfo, EACCES)}, compatible(0, EACCES), {model(0, -1)}}),
       CpuinfoFact::kUnreadable, std::nullopt, "EACCES", ""},
      {"PastTheTreeTable", 16, join({file(kCpuinfo, {}), {model(16, -1)}}),
       CpuinfoFact::kNoProcessorLine, std::nullopt, "out-of-range", ""},
      {"NullTreeEntry", 3, join({file(kCpuinfo, {}), {model(3, -1)}}),
       CpuinfoFact::kNoProcessorLine, std::nullopt, "null-entry", ""},
  };
}

class CpusFromEvents : public ::testing::TestWithParam<CpuCase> {};

// Codes are compared as text so that a failure prints words, not enum numbers. A missing
// model_from counts as "".
TEST_P(CpusFromEvents, AreWhatTheLibraryDid) {
  const CpuCase& c = GetParam();
  const CpuFacts facts = cpuFacts(c.lookup);
  EXPECT_EQ(c.cpu, facts.cpu);
  EXPECT_STREQ(cpuinfoCode(c.cpuinfo), cpuinfoCode(facts.cpuinfo));
  EXPECT_EQ(c.part, facts.part);
  EXPECT_EQ(c.device_tree, treeCode(facts));
  EXPECT_EQ(c.model_from, facts.model_from.value_or(""));
}

INSTANTIATE_TEST_SUITE_P(Cases, CpusFromEvents, ::testing::ValuesIn(cases()),
                         [](const auto& c) { return std::string(c.param.name); });

// Takes the first case by its index, so PartOfItsOwnBlock must stay at the head of cases(). Its
// implementer 0x41 with part 0xd0b gives the name.
TEST(CpusTest, NamesThePartByTheImplementerTheLibraryScanned) {
  const CpuFacts facts = cpuFacts(cases()[0].lookup);
  ASSERT_TRUE(facts.implementer.has_value());
  EXPECT_EQ(0x41u, *facts.implementer);
  EXPECT_EQ("Arm Cortex-A76", facts.part_name);
  EXPECT_EQ("/proc/cpuinfo gives part 0xd0b (Arm Cortex-A76)", cpuWhy(facts));
}

// Only the block's own implementer line names the part's maker.
struct MakerCase {
  const char* name;
  Events block;
  std::optional<uint32_t> implementer;
  const char* part_name;
};

void PrintTo(const MakerCase& c, std::ostream* os) { *os << c.name; }

// Both use part 0xd0b, which is a Cortex-A76 under implementer 0x41. With no implementer, or with
// 0x51, the same number must stay unnamed.
const MakerCase kMakerCases[] = {
    {"NoImplementerLine",
     {processor(1, 0), part(1, 0xd0b, "CPU part\t: 0xd0b\n")},
     std::nullopt,
     ""},
    {"AnotherMaker",
     {processor(1, 0), part(0, -1, "CPU implementer\t: 0x51\n"),
      part(1, 0xd0b, "CPU part\t: 0xd0b\n")},
     0x51,
     ""},
};

class CpusMaker : public ::testing::TestWithParam<MakerCase> {};

// The part number itself is still reported; just its name and the word Arm in the explanation must
// be absent.
TEST_P(CpusMaker, IsNotTakenForArmWithoutItsLine) {
  const CpuFacts facts = cpuFacts(join({file(kCpuinfo, GetParam().block), {model(0, -1)}}));
  EXPECT_EQ(0xd0bu, facts.part.value_or(0));
  EXPECT_EQ(GetParam().implementer, facts.implementer);
  EXPECT_EQ(GetParam().part_name, facts.part_name);
  EXPECT_EQ(std::string::npos, cpuWhy(facts).find("Arm")) << cpuWhy(facts);
}

INSTANTIATE_TEST_SUITE_P(Cases, CpusMaker, ::testing::ValuesIn(kMakerCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The scan with result 0 adds no CPU, and the gap between 0 and 8 is not filled in.
TEST(CpusTest, ListsTheCpusTheProcessorScansConverted) {
  const Events events = file(kCpuinfo, {processor(1, 0), processor(0, 0), processor(1, 8)});
  EXPECT_EQ((std::set<int32_t>{0, 8}), listedCpus(events));
}

}  // namespace
