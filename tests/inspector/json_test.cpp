// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "print/output.h"

namespace {

nlohmann::json explainJson(const Report& report) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  printJson(out, report, true);
  fclose(out);
  const std::string printed(text, size);
  free(text);
  return nlohmann::json::parse(printed);
}

using ProcessList = std::vector<std::pair<std::string, std::string>>;
using Processes = std::optional<ProcessList>;

struct ProcessesCase {
  const char* name;
  Processes processes;
  const char* want;  // selinux.processes, dumped
};

void PrintTo(const ProcessesCase& c, std::ostream* os) { *os << c.name; }

const ProcessesCase kProcessesCases[] = {
    {"NoPsOutputIsNull", std::nullopt, "null"},
    {"PsWithoutProcessesIsEmpty", Processes(std::in_place), "[]"},
    {"EachProcess", ProcessList{{"u:r:mediacodec:s0", "media.codec"}},
     R"([{"context":"u:r:mediacodec:s0","name":"media.codec"}])"},
};

class JsonProcesses : public ::testing::TestWithParam<ProcessesCase> {};

TEST_P(JsonProcesses, TellNoPsOutputFromAnEmptyList) {
  Report report;
  report.selinux.emplace();
  report.selinux->policy = "absent";
  report.selinux->processes = GetParam().processes;
  EXPECT_EQ(GetParam().want, explainJson(report)["selinux"]["processes"].dump());
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonProcesses, ::testing::ValuesIn(kProcessesCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A stray byte anywhere in the facts still gives JSON that a strict parser takes.
TEST(JsonTest, ReplacesBytesThatAreNotUtf8) {
  Report report;
  report.selinux.emplace();
  report.selinux->policy = "absent";
  report.selinux->mode = "Enforcing\xff\x1b[2J";
  const nlohmann::json j = explainJson(report);
  EXPECT_EQ("Enforcing\xef\xbf\xbd\x1b[2J", j["selinux"]["mode"].get<std::string>());
}

}  // namespace
