// SPDX-License-Identifier: Apache-2.0
#include "jpeg_oal.h"
#include "support/cpuinfo_text.h"
#include "support/kernel_tree.h"

namespace {

// Checks the model number that getProcessor gives for a CPU. The first group of cases writes small
// /proc/cpuinfo and device-tree files into a temporary tree, the second points the path tables at
// directories captured from devices, and a last test sets path entries to null. Together they fix
// the order of the sources: the CPU's part number in /proc/cpuinfo comes first, the device tree's
// compatible text is the fallback, and -1 means that neither gave a model.
const std::string kCpuinfo = "proc/cpuinfo";
// Builds the path that tree_.write takes for one CPU's device-tree text; compatible(4) ends in
// cpu4/of_node/compatible.
std::string compatible(int cpu) {
  return kCpuDir + "cpu" + std::to_string(cpu) + "/of_node/compatible";
}

// The block of one CPU, as newer kernels print them.
std::string block(int cpu, const char* part) { return cpuinfoText({{cpu, part}}); }

class CoreModelTest : public KernelTreeTest {};

struct ModelCase {
  const char* name;
  // Path and text of each file to create. A file not listed does not exist for the case, which
  // differs from one listed with empty text.
  std::vector<KernelText> files;
  // May be negative or past the device-tree table, as -1 and 16 are.
  int32_t cpu;
  int32_t model;
};
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

// The length is explicit because the text holds NUL bytes: 14 characters, a NUL, 9 characters and
// a NUL make 25. Built from the bare literal, the string would stop after the first 14. These
// constants must stay above kModelCases, which copies them while it is being initialized.
const std::string kDtA57("arm,cortex-a57\0arm,armv8\0", 25);
const std::string kDtA55("arm,cortex-a55\0arm,armv8\0", 25);

// Where both sources are present they name different models, so the result tells which one was
// used: in CpuinfoWinsOverDeviceTree 76 comes from 0xd0b and 57 would come from the device tree.
// In BlockWithoutPartTakesTheNextOne the scan for CPU 1 runs on into CPU 2's block and finds
// 0xd05, hence 55. In PieceOfALongLineCountsAsALine the 11 characters before the x's and the 244
// x's make 255, so the part text after them starts a new piece and gives 76 before the next line's
// 53 is reached.
const ModelCase kModelCases[] = {
    {.name = "PartOfItsBlock",
     .files = {{kCpuinfo, block(0, "0xd05") + block(4, "0xd0b")}},
     .cpu = 4,
     .model = 76},
    {.name = "CpuinfoWinsOverDeviceTree",
     .files = {{kCpuinfo, block(4, "0xd0b")}, {compatible(4), kDtA57}},
     .cpu = 4,
     .model = 76},
    {.name = "A75",
     .files = {{kCpuinfo, block(0, "0xd03") + block(6, "0xd0a")}},
     .cpu = 6,
     .model = 75},
    {.name = "Cortex7", .files = {{kCpuinfo, block(0, "0xc07")}}, .cpu = 0, .model = 7},
    {.name = "A35", .files = {{kCpuinfo, block(0, "0xd04")}}, .cpu = 0, .model = 35},
    {.name = "A73", .files = {{kCpuinfo, block(0, "0xd09")}}, .cpu = 0, .model = 73},
    {.name = "UnmappedPartGoesToDeviceTree",
     .files = {{kCpuinfo, block(0, "0xd07")}, {compatible(0), kDtA57}},
     .cpu = 0,
     .model = 57},
    {.name = "UnmappedPartWithoutDeviceTree",
     .files = {{kCpuinfo, block(0, "0xd07")}},
     .cpu = 0,
     .model = -1},
    {.name = "A72PartHasNoModel", .files = {{kCpuinfo, block(0, "0xd08")}}, .cpu = 0, .model = -1},
    {.name = "VendorPartHasNoModel",
     .files = {{kCpuinfo, block(0, "0x802")}},
     .cpu = 0,
     .model = -1},
    {.name = "BlockWithoutPartTakesTheNextOne",
     .files = {{kCpuinfo, "processor\t: 1\nBogoMIPS\t: 38.40\n\n" + block(2, "0xd05")}},
     .cpu = 1,
     .model = 55},
    {.name = "NoProcessorLineForTheCpu",
     .files = {{kCpuinfo, block(0, "0xd05")}},
     .cpu = 3,
     .model = -1},
    {.name = "ProcessorLinesFirstThenOnePart",
     .files = {{kCpuinfo,
                "Processor\t: AArch64 Processor rev 4 (aarch64)\nprocessor\t: 0\nprocessor\t: 1\n"
                "processor\t: 2\nFeatures\t: fp asimd \nCPU part\t: 0xd03\nCPU revision\t: 4\n"}},
     .cpu = 2,
     .model = 53},
    {.name = "CapitalProcessorNeverMatches",
     .files = {{kCpuinfo, "Processor\t: 0\nCPU part\t: 0xd03\n"}},
     .cpu = 0,
     .model = -1},
    {.name = "PartLineWithoutValueEndsTheScan",
     .files = {{kCpuinfo, "processor\t: 0\nCPU part\t:\nCPU part\t: 0xd03\n"}},
     .cpu = 0,
     .model = -1},
    {.name = "PartLineWithoutValueThenDeviceTree",
     .files = {{kCpuinfo, "processor\t: 0\nCPU part\t:\n"}, {compatible(0), "arm,cortex-a55\n"}},
     .cpu = 0,
     .model = 55},
    {.name = "ProcessorLineWithoutNumberMatchesTheRememberedOne",
     .files = {{kCpuinfo, "processor\t:\nCPU part\t: 0xd03\n"}},
     .cpu = -1,
     .model = 53},
    {.name = "PartTextMustMatchLetterForLetter",
     .files = {{kCpuinfo, "processor\t: 0\ncpu part\t: 0xd03\n"}},
     .cpu = 0,
     .model = -1},
    {.name = "NoWhitespaceNeeded",
     .files = {{kCpuinfo, "processor:0\nCPU part:0xd09\n"}},
     .cpu = 0,
     .model = 73},
    {.name = "PieceOfALongLineCountsAsALine",
     .files = {{kCpuinfo, "processor\t: 0\nFeatures\t: " + std::string(255 - 11, 'x') +
                              "CPU part\t: 0xd0b\nCPU part\t: 0xd03\n"}},
     .cpu = 0,
     .model = 76},
    // A line that begins with a NUL byte reads as empty: the end of input, which counts as a
    // match of either pattern without converting anything.
    {.name = "NulLineInTheBlockEndsTheScan",
     .files = {{kCpuinfo, "processor\t: 0\n" + std::string("\0x\n", 3) + "CPU part\t: 0xd0b\n"},
               {compatible(0), kDtA55}},
     .cpu = 0,
     .model = 55},
    {.name = "NulLineMatchesTheRememberedProcessor",
     .files = {{kCpuinfo, std::string("\0x\n", 3) + "processor\t:\nCPU part\t: 0xd03\n"}},
     .cpu = -1,
     .model = -1},
    {.name = "CpuinfoMissing", .files = {{compatible(2), kDtA55}}, .cpu = 2, .model = 55},
    {.name = "DeviceTreeNumberWhateverItIs",
     .files = {{compatible(0), "arm,cortex-a510"}},
     .cpu = 0,
     .model = 510},
    {.name = "DeviceTreeOtherVendorFirst",
     .files = {{compatible(0), std::string("qcom,kryo\0arm,cortex-a53\0", 25)}},
     .cpu = 0,
     .model = -1},
    {.name = "DeviceTreeEmpty", .files = {{compatible(0), ""}}, .cpu = 0, .model = -1},
    {.name = "NothingAtAll", .files = {}, .cpu = 0, .model = -1},
    {.name = "CpuSixteenGetsTheScan",
     .files = {{kCpuinfo, block(16, "0xd05")}},
     .cpu = 16,
     .model = 55},
    {.name = "CpuSixteenHasNoDeviceTree",
     .files = {{kCpuinfo, block(16, "0xd07")}, {compatible(1), kDtA57}},
     .cpu = 16,
     .model = -1},
    {.name = "NegativeCpuHasNoDeviceTree",
     .files = {{compatible(0), kDtA57}},
     .cpu = -1,
     .model = -1},
};

class ModelCases : public CoreModelTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ModelCases, NamesTheModel) {
  // All files must be in place before the call, since getProcessor reads them through the exported
  // path entries.
  tree_.write(GetParam().files);
  EXPECT_EQ(GetParam().model, getProcessor(GetParam().cpu));
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelCases, ::testing::ValuesIn(kModelCases),
                         [](const auto& c) { return std::string(c.param.name); });

struct DeviceCase {
  // Name of the captured device's directory, also used in the test name.
  const char* device;
  int32_t cpu;
  int32_t model;
};

// What the captured kernels' /proc/cpuinfo says; none of them has a device-tree file.
const DeviceCase kDeviceCases[] = {
    {.device = "oppo-r15", .cpu = 0, .model = 53},
    {.device = "oppo-r15", .cpu = 7, .model = 73},
    // One shared block for every CPU.
    {.device = "xiaomi-redmi-note-3", .cpu = 5, .model = 53},
    // The shared block says A72.
    {.device = "galaxy-c9-pro", .cpu = 0, .model = -1},
    {.device = "huawei-mate-20", .cpu = 3, .model = 55},
    {.device = "huawei-mate-20", .cpu = 4, .model = -1},
    {.device = "meizu-pro-7-plus", .cpu = 3, .model = 35},
    {.device = "meizu-pro-7-plus", .cpu = 4, .model = 53},
    {.device = "meizu-pro-7-plus", .cpu = 8, .model = 73},
    {.device = "meizu-pro-7-plus", .cpu = 9, .model = -1},
    // Features lines longer than one read.
    {.device = "pixel-8", .cpu = 8, .model = -1},
    {.device = "alcatel-revvl", .cpu = 4, .model = 53},
    {.device = "alcatel-revvl", .cpu = 0, .model = -1},
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.device << " CPU " << c.cpu; }

class ModelsOnCapturedDevices : public CoreModelTest,
                                public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(ModelsOnCapturedDevices, NameTheModel) {
  // ScopedPaths joins the device directory to the compiled-in kernel paths, not to the entries'
  // current values, so this works inside another re-rooting. Its destructor puts the previous
  // entries back when the test ends.
  ScopedPaths device(deviceDir(GetParam().device));
  EXPECT_EQ(GetParam().model, getProcessor(GetParam().cpu));
}

// "oppo_r15_Cpu7".
std::string deviceCaseName(const ::testing::TestParamInfo<DeviceCase>& info) {
  std::string name = info.param.device;
  // Hyphens are not allowed in GoogleTest names.
  for (char& c : name) c = c == '-' ? '_' : c;
  // The CPU number keeps the names unique, as several devices appear more than once.
  return name + "_Cpu" + std::to_string(info.param.cpu);
}

INSTANTIATE_TEST_SUITE_P(Devices, ModelsOnCapturedDevices, ::testing::ValuesIn(kDeviceCases),
                         deviceCaseName);

TEST_F(CoreModelTest, NullPathsAreMissingFiles) {
  tree_.write({{kCpuinfo, block(0, "0xd03")}, {compatible(1), kDtA57}});
  // The file is still in the tree, but a null entry must count as missing and lead on to the
  // device tree, which gives 57.
  path_cpuinfo = nullptr;
  EXPECT_EQ(57, getProcessor(1));
  // With this entry null as well, no source is left for CPU 1 although its compatible file exists.
  path_cpu_compatible[1] = nullptr;
  EXPECT_EQ(-1, getProcessor(1));
}

}  // namespace
