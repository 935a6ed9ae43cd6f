// SPDX-License-Identifier: Apache-2.0
#include "data/parts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

struct PartCase {
  const char* name;
  uint32_t implementer, part;
  const char* core;  // nullptr: the part is not listed
  CoreClass core_class;
  int32_t cortex, base;
};
void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

const PartCase kPartCases[] = {
    {"ArmLittle", 0x41, 0xd05, "Cortex-A55", CoreClass::kLittle, 55, 0},
    {"ArmBig", 0x41, 0xd41, "Cortex-A78", CoreClass::kBig, 78, 0},
    {"SuffixKeepsTheNumber", 0x41, 0xd4b, "Cortex-A78C", CoreClass::kBig, 78, 0},
    {"ThreeDigitNumber", 0x41, 0xd80, "Cortex-A520", CoreClass::kLittle, 520, 0},
    {"FirstOfTwoParts", 0x41, 0xc0d, "Cortex-A17", CoreClass::kBig, 17, 0},
    {"XCoreIsPrimeWithNoCortexNumber", 0x41, 0xd44, "Cortex-X1", CoreClass::kPrime, 0, 0},
    {"NewestXCore", 0x41, 0xd85, "Cortex-X925", CoreClass::kPrime, 0, 0},
    {"NeoverseOrdersNothing", 0x41, 0xd0c, "Neoverse-N1", CoreClass::kNone, 0, 0},
    {"AutomotiveOrdersNothing", 0x41, 0xd42, "Cortex-A78AE", CoreClass::kNone, 78, 0},
    {"A65OrdersNothing", 0x41, 0xd06, "Cortex-A65", CoreClass::kNone, 65, 0},
    {"KryoGoldIsBuiltOnA76", 0x51, 0x804, "Kryo-4XX-Gold", CoreClass::kBig, 0, 76},
    {"KryoSilverIsBuiltOnA55", 0x51, 0x805, "Kryo-4XX-Silver", CoreClass::kLittle, 0, 55},
    {"Kryo2xxGoldIsBuiltOnA73", 0x51, 0x800, "Falkor-V1/Kryo", CoreClass::kBig, 0, 73},
    {"OryonHasNoBase", 0x51, 0x001, "Oryon", CoreClass::kNone, 0, 0},
    {"Mongoose", 0x53, 0x002, "exynos-m3", CoreClass::kBig, 0, 0},
    {"HiSiliconsOwnIdForAnA76", 0x48, 0xd40, "Cortex-A76", CoreClass::kBig, 76, 0},
    {"HiSiliconServerCore", 0x48, 0xd01, "TaiShan-v110", CoreClass::kNone, 0, 0},
    {"ArmPartOfAnotherImplementer", 0x51, 0xd05, nullptr, CoreClass::kNone, 0, 0},
    {"QualcommPartOfArm", 0x41, 0x804, nullptr, CoreClass::kNone, 0, 0},
    {"UnlistedPart", 0x41, 0xfff, nullptr, CoreClass::kNone, 0, 0},
};

class PartsTest : public ::testing::TestWithParam<PartCase> {};

TEST_P(PartsTest, GivesThePublishedFactsOfAPart) {
  const PartCase& c = GetParam();
  const CoreFacts* facts = coreFacts(c.implementer, c.part);
  if (c.core == nullptr) {
    EXPECT_EQ(nullptr, facts);
    EXPECT_EQ("", partName(c.implementer, c.part));
    EXPECT_EQ("", coreName(c.implementer, c.part));
    return;
  }
  ASSERT_NE(nullptr, facts);
  EXPECT_EQ(c.implementer, facts->implementer);
  EXPECT_EQ(c.part, facts->part);
  EXPECT_STREQ(c.core, facts->core);
  EXPECT_EQ(c.core_class, facts->core_class);
  EXPECT_EQ(c.cortex, facts->cortex);
  EXPECT_EQ(c.base, facts->base);
  EXPECT_EQ(c.core, coreName(c.implementer, c.part));
  EXPECT_EQ(std::string(facts->vendor) + " " + c.core, partName(c.implementer, c.part));
}

INSTANTIATE_TEST_SUITE_P(Cases, PartsTest, ::testing::ValuesIn(kPartCases),
                         [](const auto& c) { return std::string(c.param.name); });

struct NameCase {
  const char* name;
  const char* typed;
  uint32_t implementer, part;  // part 0: no row bears the name
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const NameCase kNameCases[] = {
    {"LowerCase", "cortex-a55", 0x41, 0xd05},
    {"UpperCase", "CORTEX-X1", 0x41, 0xd44},
    {"ShorterNameIsNotAPrefixMatch", "cortex-a5", 0x41, 0xc05},
    {"TwoPartsGiveTheFirst", "Cortex-A17", 0x41, 0xc0d},
    {"QualcommName", "kryo-4xx-gold", 0x51, 0x804},
    {"ArmBeforeAVendorOfTheSameName", "cortex-a76", 0x41, 0xd0b},
    {"SamsungName", "Exynos-M3", 0x53, 0x002},
    {"NearMissLonger", "cortex-a555", 0, 0},
    {"NearMissTrailingSpace", "cortex-a55 ", 0, 0},
    {"PrefixOfEveryName", "cortex-a", 0, 0},
    {"Unknown", "cortex-b55", 0, 0},
    {"Empty", "", 0, 0},
};

class PartsNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PartsNameTest, FindsTheRowNamedLetterCaseAside) {
  const NameCase& c = GetParam();
  const CoreFacts* facts = coreNamed(c.typed);
  if (c.part == 0) {
    EXPECT_EQ(nullptr, facts);
    return;
  }
  ASSERT_NE(nullptr, facts);
  EXPECT_EQ(c.implementer, facts->implementer);
  EXPECT_EQ(c.part, facts->part);
}

INSTANTIATE_TEST_SUITE_P(Cases, PartsNameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(PartsClassTest, CodesAndRanksOrderLittleBigPrimeAndLeaveNoneUnordered) {
  EXPECT_STREQ("little", classCode(CoreClass::kLittle));
  EXPECT_STREQ("big", classCode(CoreClass::kBig));
  EXPECT_STREQ("prime", classCode(CoreClass::kPrime));
  EXPECT_STREQ("-", classCode(CoreClass::kNone));
  EXPECT_LT(classRank(CoreClass::kLittle), classRank(CoreClass::kBig));
  EXPECT_LT(classRank(CoreClass::kBig), classRank(CoreClass::kPrime));
  EXPECT_EQ(0, classRank(CoreClass::kNone));
  EXPECT_GT(classRank(CoreClass::kLittle), 0);
}

// Every listed row, found by asking for each part number of the vendors the table holds.
std::vector<const CoreFacts*> allRows() {
  std::vector<const CoreFacts*> rows;
  for (uint32_t implementer : {0x41u, 0x48u, 0x51u, 0x53u}) {
    for (uint32_t part = 0; part <= 0xfff; ++part) {
      if (const CoreFacts* f = coreFacts(implementer, part)) rows.push_back(f);
    }
  }
  return rows;
}

// The numbers come from the name by hand in the table; a slip there shows as a mismatch here.
TEST(PartsTableTest, EveryRowAgreesWithItsOwnName) {
  const std::vector<const CoreFacts*> rows = allRows();
  ASSERT_GT(rows.size(), 60u);
  for (const CoreFacts* f : rows) {
    const std::string core = f->core;
    SCOPED_TRACE(core);
    EXPECT_EQ(std::string::npos, core.find(' '));
    std::string upper = core;
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    const CoreFacts* named = coreNamed(upper);
    ASSERT_NE(nullptr, named);
    EXPECT_STREQ(f->core, named->core);
    const std::string prefix = "Cortex-A";
    if (f->implementer == 0x41 && core.rfind(prefix, 0) == 0) {
      EXPECT_EQ(std::stoi(core.substr(prefix.size())), f->cortex);
    } else if (f->implementer == 0x41) {
      EXPECT_EQ(0, f->cortex);
    }
    if (core.rfind("Cortex-X", 0) == 0) {
      EXPECT_EQ(CoreClass::kPrime, f->core_class);
    }
    if (core.rfind("Neoverse-", 0) == 0 || core.find("AE") != std::string::npos) {
      EXPECT_EQ(CoreClass::kNone, f->core_class);
    }
    // Arm's own designs are no semi-custom core.
    if (f->implementer == 0x41) {
      EXPECT_EQ(0, f->base);
    }
  }
}

}  // namespace
