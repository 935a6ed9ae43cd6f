// SPDX-License-Identifier: Apache-2.0
#include "domain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The test policy with MLS (tests/inspector/selinux/policy.conf.in): every domain may read
// vendor_configs_file and search its folders, mediacodec may not read shell_data_file, and
// vendor_file is no type of it.
const Policy& basePolicy() {
  static const Policy policy = [] {
    std::ifstream in(OAL_TEST_SELINUX_POLICY, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string why;
    std::optional<Policy> loaded = Policy::load(bytes, why);
    if (!loaded) throw std::runtime_error("the test policy does not load: " + why);
    return std::move(*loaded);
  }();
  return policy;
}

constexpr char kConfigs[] = "u:object_r:vendor_configs_file:s0";
constexpr char kVendor[] = "u:object_r:vendor_file:s0";
constexpr char kShellData[] = "u:object_r:shell_data_file:s0";

struct FolderCase {
  const char* name;
  std::map<std::string, std::string> labels;  // device path -> label, as capture took them
  const char* dir;
  std::optional<std::string> label;
  std::optional<bool> allowed;
  std::optional<std::string> allow;
  const char* reason;  // "" for none
};

const FolderCase kFolderCases[] = {
    {"TheFolderItself",
     {{"/vendor/etc/oal-cpuinfo", kShellData}, {"/vendor/etc", kConfigs}, {"/vendor", kVendor}},
     "/vendor/etc/oal-cpuinfo",
     kShellData,
     false,
     "allow mediacodec shell_data_file:file { open read };",
     ""},
    {"ItsParentWhereThePhoneLacksIt",
     {{"/vendor/etc", kConfigs}, {"/vendor", kVendor}},
     "/vendor/etc/oal-cpuinfo",
     kConfigs,
     true,
     std::nullopt,
     ""},
    // /vendor's own label is not what a folder made below /vendor/etc gets.
    {"VendorConfigsBelowAMissingEtc",
     {{"/vendor", kVendor}},
     "/vendor/etc/oal-cpuinfo",
     kConfigs,
     true,
     std::nullopt,
     ""},
    {"ATypeThePolicyLacks",
     {{"/vendor/etc/oal-cpuinfo", kVendor}},
     "/vendor/etc/oal-cpuinfo",
     kVendor,
     std::nullopt,
     std::nullopt,
     "the policy has no type vendor_file"},
    {"AFolderCaptureDidNotLabel",
     {{"/vendor/etc", kConfigs}},
     "/odm/etc/oal-cpuinfo",
     std::nullopt,
     std::nullopt,
     std::nullopt,
     "capture labels only /vendor/etc/oal-cpuinfo and its parents, not /odm/etc/oal-cpuinfo"},
    {"ACaptureWithoutTheFolders",
     {{"/proc/cpuinfo", "u:object_r:proc_cpuinfo:s0"}},
     "/vendor/etc/oal-cpuinfo",
     std::nullopt,
     std::nullopt,
     std::nullopt,
     "the capture holds no label of /vendor/etc/oal-cpuinfo or its parents"},
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class DomainKitFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DomainKitFolder, LabelAndAnswer) {
  const FolderCase& c = GetParam();
  SelinuxFacts facts;
  facts.labels = c.labels;
  const KitFolder k = kitFolderAccess(facts, basePolicy(), "mediacodec", c.dir);
  EXPECT_EQ("mediacodec", k.domain);
  EXPECT_EQ(c.dir, k.dir);
  EXPECT_EQ(c.label, k.label);
  EXPECT_EQ(c.allowed, k.allowed);
  EXPECT_EQ(c.allow, k.allow);
  EXPECT_EQ(std::string(c.reason).empty() ? std::nullopt : std::optional<std::string>(c.reason),
            k.reason);
  EXPECT_EQ(c.label.has_value(), !k.label_from.empty()) << k.label_from;
}

INSTANTIATE_TEST_SUITE_P(DomainCases, DomainKitFolder, ::testing::ValuesIn(kFolderCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace

namespace {

// Each folder of the install path as the domain must search it, from the top down: the
// captured label, /vendor/etc's where the phone gave none, and the install folder's own.
struct SearchCase {
  const char* name;
  std::map<std::string, std::string> labels;
  // Per folder from /vendor down: its label, the answer, the rule.
  std::vector<KitFolder::Search> searches;
};
const SearchCase kSearchCases[] = {
    {"EveryFolderConfigs",
     {{"/vendor", kConfigs}, {"/vendor/etc", kConfigs}},
     {{"/vendor", kConfigs, true, "", ""},
      {"/vendor/etc", kConfigs, true, "", ""},
      {"/vendor/etc/oal-cpuinfo", kConfigs, true, "", ""}}},
    {"AFolderTheDomainMayNotSearch",
     {{"/vendor/etc/oal-cpuinfo", kShellData}, {"/vendor/etc", kConfigs}, {"/vendor", kConfigs}},
     {{"/vendor", kConfigs, true, "", ""},
      {"/vendor/etc", kConfigs, true, "", ""},
      {"/vendor/etc/oal-cpuinfo", kShellData, false, "allow mediacodec shell_data_file:dir search;",
       ""}}},
    {"ALabelThePolicyLacksAndOneNotCaptured",
     {{"/vendor", kVendor}},
     {{"/vendor", kVendor, std::nullopt, "", "the policy has no type vendor_file"},
      {"/vendor/etc", kConfigs, true, "", ""},
      {"/vendor/etc/oal-cpuinfo", kConfigs, true, "", ""}}},
};
class DomainKitSearch : public ::testing::TestWithParam<SearchCase> {};
TEST_P(DomainKitSearch, AsksEachFolderOfThePath) {
  SelinuxFacts facts;
  facts.labels = GetParam().labels;
  const KitFolder k = kitFolderAccess(facts, basePolicy(), "mediacodec", "/vendor/etc/oal-cpuinfo");
  ASSERT_EQ(GetParam().searches.size(), k.searches.size());
  for (size_t i = 0; i < k.searches.size(); ++i) {
    const KitFolder::Search& want = GetParam().searches[i];
    const KitFolder::Search& got = k.searches[i];
    EXPECT_EQ(want.folder, got.folder);
    EXPECT_EQ(want.label, got.label) << got.folder;
    EXPECT_EQ(want.allowed, got.allowed) << got.folder;
    EXPECT_EQ(want.allow, got.allow) << got.folder;
    EXPECT_EQ(want.reason, got.reason) << got.folder;
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, DomainKitSearch, ::testing::ValuesIn(kSearchCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
