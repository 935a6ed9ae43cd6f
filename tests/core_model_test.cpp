// SPDX-License-Identifier: Apache-2.0
#include "jpeg_oal.h"
#include "support/cpuinfo_text.h"
#include "support/kernel_tree.h"

namespace {

const std::string kCpuinfo = "proc/cpuinfo";
std::string compatible(int cpu) {
  return kCpuDir + "cpu" + std::to_string(cpu) + "/of_node/compatible";
}

// The block of one CPU, as newer kernels print them.
std::string block(int cpu, const char* part) { return cpuinfoText({{cpu, part}}); }

class CoreModelTest : public KernelTreeTest {};

struct ModelCase {
  const char* name;
  std::vector<KernelText> files;
  int32_t cpu;
  int32_t model;
};
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

const std::string kDtA57("arm,cortex-a57\0arm,armv8\0", 25);
const std::string kDtA55("arm,cortex-a55\0arm,armv8\0", 25);

const ModelCase kModelCases[] = {
    {"PartOfItsBlock", {{kCpuinfo, block(0, "0xd05") + block(4, "0xd0b")}}, 4, 76},
    {"CpuinfoWinsOverDeviceTree", {{kCpuinfo, block(4, "0xd0b")}, {compatible(4), kDtA57}}, 4, 76},
    {"A75", {{kCpuinfo, block(0, "0xd03") + block(6, "0xd0a")}}, 6, 75},
    {"Cortex7", {{kCpuinfo, block(0, "0xc07")}}, 0, 7},
    {"A35", {{kCpuinfo, block(0, "0xd04")}}, 0, 35},
    {"A73", {{kCpuinfo, block(0, "0xd09")}}, 0, 73},
    {"UnmappedPartGoesToDeviceTree",
     {{kCpuinfo, block(0, "0xd07")}, {compatible(0), kDtA57}},
     0,
     57},
    {"UnmappedPartWithoutDeviceTree", {{kCpuinfo, block(0, "0xd07")}}, 0, -1},
    {"A72PartHasNoModel", {{kCpuinfo, block(0, "0xd08")}}, 0, -1},
    {"VendorPartHasNoModel", {{kCpuinfo, block(0, "0x802")}}, 0, -1},
    {"BlockWithoutPartTakesTheNextOne",
     {{kCpuinfo, "processor\t: 1\nBogoMIPS\t: 38.40\n\n" + block(2, "0xd05")}},
     1,
     55},
    {"NoProcessorLineForTheCpu", {{kCpuinfo, block(0, "0xd05")}}, 3, -1},
    {"ProcessorLinesFirstThenOnePart",
     {{kCpuinfo,
       "Processor\t: AArch64 Processor rev 4 (aarch64)\nprocessor\t: 0\nprocessor\t: 1\n"
       "processor\t: 2\nFeatures\t: fp asimd \nCPU part\t: 0xd03\nCPU revision\t: 4\n"}},
     2,
     53},
    {"CapitalProcessorNeverMatches", {{kCpuinfo, "Processor\t: 0\nCPU part\t: 0xd03\n"}}, 0, -1},
    {"PartLineWithoutValueEndsTheScan",
     {{kCpuinfo, "processor\t: 0\nCPU part\t:\nCPU part\t: 0xd03\n"}},
     0,
     -1},
    {"PartLineWithoutValueThenDeviceTree",
     {{kCpuinfo, "processor\t: 0\nCPU part\t:\n"}, {compatible(0), "arm,cortex-a55\n"}},
     0,
     55},
    {"ProcessorLineWithoutNumberMatchesTheRememberedOne",
     {{kCpuinfo, "processor\t:\nCPU part\t: 0xd03\n"}},
     -1,
     53},
    {"PartTextMustMatchLetterForLetter",
     {{kCpuinfo, "processor\t: 0\ncpu part\t: 0xd03\n"}},
     0,
     -1},
    {"NoWhitespaceNeeded", {{kCpuinfo, "processor:0\nCPU part:0xd09\n"}}, 0, 73},
    {"PieceOfALongLineCountsAsALine",
     {{kCpuinfo, "processor\t: 0\nFeatures\t: " + std::string(255 - 11, 'x') +
                     "CPU part\t: 0xd0b\nCPU part\t: 0xd03\n"}},
     0,
     76},
    // A line that begins with a NUL byte reads as empty: the end of input, which counts as a
    // match of either pattern without converting anything.
    {"NulLineInTheBlockEndsTheScan",
     {{kCpuinfo, "processor\t: 0\n" + std::string("\0x\n", 3) + "CPU part\t: 0xd0b\n"},
      {compatible(0), kDtA55}},
     0,
     55},
    {"NulLineMatchesTheRememberedProcessor",
     {{kCpuinfo, std::string("\0x\n", 3) + "processor\t:\nCPU part\t: 0xd03\n"}},
     -1,
     -1},
    {"CpuinfoMissing", {{compatible(2), kDtA55}}, 2, 55},
    {"DeviceTreeNumberWhateverItIs", {{compatible(0), "arm,cortex-a510"}}, 0, 510},
    {"DeviceTreeOtherVendorFirst",
     {{compatible(0), std::string("qcom,kryo\0arm,cortex-a53\0", 25)}},
     0,
     -1},
    {"DeviceTreeEmpty", {{compatible(0), ""}}, 0, -1},
    {"NothingAtAll", {}, 0, -1},
    {"CpuSixteenGetsTheScan", {{kCpuinfo, block(16, "0xd05")}}, 16, 55},
    {"CpuSixteenHasNoDeviceTree",
     {{kCpuinfo, block(16, "0xd07")}, {compatible(1), kDtA57}},
     16,
     -1},
    {"NegativeCpuHasNoDeviceTree", {{compatible(0), kDtA57}}, -1, -1},
};

class ModelCases : public CoreModelTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ModelCases, NamesTheModel) {
  tree_.write(GetParam().files);
  EXPECT_EQ(GetParam().model, getProcessor(GetParam().cpu));
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelCases, ::testing::ValuesIn(kModelCases),
                         [](const auto& c) { return std::string(c.param.name); });

struct DeviceCase {
  const char* device;
  int32_t cpu;
  int32_t model;
};

// What the captured kernels' /proc/cpuinfo says; none of them has a device-tree file.
const DeviceCase kDeviceCases[] = {
    {"oppo-r15", 0, 53},
    {"oppo-r15", 7, 73},
    {"xiaomi-redmi-note-3", 5, 53},  // one shared block for every CPU
    {"galaxy-c9-pro", 0, -1},        // the shared block says A72
    {"huawei-mate-20", 3, 55},
    {"huawei-mate-20", 4, -1},
    {"meizu-pro-7-plus", 3, 35},
    {"meizu-pro-7-plus", 4, 53},
    {"meizu-pro-7-plus", 8, 73},
    {"meizu-pro-7-plus", 9, -1},
    {"pixel-8", 8, -1},  // Features lines longer than one read
    {"alcatel-revvl", 4, 53},
    {"alcatel-revvl", 0, -1},
};

TEST_F(CoreModelTest, ReadsCapturedDevices) {
  for (const DeviceCase& c : kDeviceCases) {
    ScopedPaths device(deviceDir(c.device));
    EXPECT_EQ(c.model, getProcessor(c.cpu)) << c.device << " cpu " << c.cpu;
  }
}

TEST_F(CoreModelTest, NullPathsAreMissingFiles) {
  tree_.write({{kCpuinfo, block(0, "0xd03")}, {compatible(1), kDtA57}});
  path_cpuinfo = nullptr;
  EXPECT_EQ(57, getProcessor(1));
  path_cpu_compatible[1] = nullptr;
  EXPECT_EQ(-1, getProcessor(1));
}

}  // namespace
