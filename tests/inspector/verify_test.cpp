// SPDX-License-Identifier: Apache-2.0
#include "phone/verify.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "print/words.h"
#include "support/temp_tree.h"

namespace {

using Json = nlohmann::ordered_json;

// One pair of JSON texts for firstDifference and the words it must return; an empty difference
// means the two documents count as equal.
struct DiffCase {
  const char* name;
  const char* phone;
  const char* kit;
  const char* difference;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of the
// type it prints. A failing case then shows its name instead of the raw bytes of the struct.
void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }
// The expected path joins object keys with dots and puts list indexes in brackets. In DeepValue
// both lists hold two entries and agree at index 0, so the words name record.clusters[0].opp[1]
// with the values 2 and 5. A list whose length differs is reported by its two sizes, not by an
// entry, and a missing key by its own path.
const DiffCase kDiffCases[] = {
    // Parsed numbers are unsigned, the phone's result signed: equal all the same.
    {"EqualAcrossNumberTypes", R"({"result": 0, "record": {"n": 3}})",
     R"({"result": 0, "record": {"n": 3}})", ""},
    {"Result", R"({"result": 0, "record": {}})", R"({"result": -4, "record": {}})",
     "result: the phone has 0, kit.json -4"},
    {"DeepValue", R"({"record": {"clusters": [{"opp": [1, 2]}]}})",
     R"({"record": {"clusters": [{"opp": [1, 5]}]}})",
     "record.clusters[0].opp[1]: the phone has 2, kit.json 5"},
    {"ListLength", R"({"record": {"opp": [1]}})", R"({"record": {"opp": [1, 2]}})",
     "record.opp: the phone has 1 entries, kit.json 2"},
    {"KeyOnlyInTheKit", R"({"record": {}})", R"({"record": {"x": 1}})",
     "record.x: the phone has none"},
    {"NullAgainstARecord", R"({"record": null})", R"({"record": {"x": 1}})",
     "record: the phone has null, kit.json {\"x\":1}"},
};
class VerifyDifferences : public ::testing::TestWithParam<DiffCase> {};
TEST_P(VerifyDifferences, NamesTheFirstDifference) {
  // The phone's document goes first and the kit's second; swapping them would swap the two sides
  // in the words.
  EXPECT_EQ(GetParam().difference,
            firstDifference(Json::parse(GetParam().phone), Json::parse(GetParam().kit)));
}
// GoogleTest takes only letters, digits and underscores in these names, and no name twice in a
// suite, so the name of a new case has to keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, VerifyDifferences, ::testing::ValuesIn(kDiffCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The stream drained from a probe of these bytes, and the largest piece it gave.
std::string drained(const std::string& probe, const VerifyKit* kit, size_t& largest) {
  // verifyPayload takes a descriptor, so the bytes go through a real file rather than a string.
  TempTree tree;
  tree.write("probe", probe);
  const int fd = open((tree.root() + "/probe").c_str(), O_RDONLY | O_CLOEXEC);
  // A fatal ASSERT_GE returns without a value and does not compile in a function that returns a
  // string, hence the EXPECT.
  EXPECT_GE(fd, 0);
  const PhoneInput input = verifyPayload(fd, kit);
  std::string out;
  std::string piece;
  largest = 0;
  // The input fills piece and returns true until nothing is left; what piece holds after a false
  // return is not added.
  while (input(piece)) {
    largest = std::max(largest, piece.size());
    out += piece;
  }
  // The descriptor stays open for the whole drain and is closed here, by the code that opened it.
  close(fd);
  return out;
}

// Each file as base64 lines of 76 characters, ended by ".".
TEST(VerifyTest, SendsEachFileInBase64LinesEndedByADot) {
  // The probe comes first, then the kit's files in their order. "foo" becomes Zm9v and a dot, "fo"
  // becomes Zm8= and a dot, and the empty file sends no data line, just its dot. The kit paths do
  // not appear in the stream.
  VerifyKit kit;
  kit.files = {{"/a", "fo"}, {"/b", ""}};
  size_t largest = 0;
  EXPECT_EQ("Zm9v\n.\nZm8=\n.\n.\n", drained("foo", &kit, largest));
  // 57 bytes fill a line of 76 characters, so 58 bytes leave one 'x' over, which encodes as eA==.
  // The newline is at index 76 and the second line starts at 77. With a null kit the stream holds
  // the probe alone.
  const std::string line = drained(std::string(58, 'x'), nullptr, largest);
  EXPECT_EQ(76u, line.find('\n'));
  EXPECT_EQ("eA==\n.\n", line.substr(77));
  EXPECT_EQ(".\n", drained("", nullptr, largest));
}

// A large probe goes a piece at a time, each piece whole lines, the same bytes as in one.
TEST(VerifyTest, StreamsALargeProbeInPiecesOfWholeLines) {
  std::string probe;
  // 3 MiB and 5 bytes make 3145733, which is no multiple of 57, so the last data line is a short
  // one. The values run through 0 to 250, zero and newline bytes among them.
  for (size_t i = 0; i < (size_t{3} << 20) + 5; ++i) probe += static_cast<char>(i * 7 % 251);
  size_t largest = 0;
  const std::string sent = drained(probe, nullptr, largest);
  // A full line takes 77 bytes with its newline, so a piece within 80 KiB, 81920 bytes, holds at
  // most 1063 of them.
  EXPECT_LE(largest, size_t{80} << 10);
  std::vector<std::string> lines;
  // Only text ended by a newline is counted as a line, so a stream that lost its last newline
  // would come out one line short below.
  for (size_t at = 0, end; (end = sent.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(sent.substr(at, end - at));
  }
  // The division rounds up: 55188 full lines carry 3145716 bytes, one more carries the last 17,
  // and the dot makes 55190 lines.
  ASSERT_EQ((probe.size() + 56) / 57 + 1, lines.size());
  // Writing i + 2 < size() rather than subtracting keeps the unsigned count from wrapping. The
  // loop leaves out the last two lines, the short data line and the dot. A piece cut within a line
  // would show here as a line shorter than 76.
  for (size_t i = 0; i + 2 < lines.size(); ++i) ASSERT_EQ(76u, lines[i].size()) << "line " << i;
  EXPECT_EQ(".\n", sent.substr(sent.size() - 2));
}

// The phone takes the probe only for an ABI the program runs on: without one, nothing opens
// the gate.
TEST(VerifyTest, TakesTheProbeOnlyWhereItsAbiFits) {
  EXPECT_EQ(std::string::npos, verifyScriptBody({}, {}).text().find("oal_g=1"));
  const std::string body = verifyScriptBody({}, {"armeabi-v7a", "armeabi"}).text();
  // The commas around the name in the shell pattern make it match a whole entry of a
  // comma-separated list, so armeabi does not match inside armeabi-v7a.
  EXPECT_NE(std::string::npos, body.find("*,armeabi-v7a,*) oal_g=1"));
  EXPECT_NE(std::string::npos, body.find("*,armeabi,*) oal_g=1"));
  // The gate has to be set earlier in the script than the place where the probe is received.
  EXPECT_LT(body.find("oal_g=1"), body.find("oal_recv \"$oal_w/oal-probe\""));
}

// The first 20 bytes of an ELF header: e_ident, e_type, e_machine in the file's byte order.
std::string elfHeader(int elfClass, int data, unsigned machine) {
  // An octal escape ends after three digits, so the E that follows stays a letter; a hex escape
  // would take it in as another digit.
  std::string h = "\177ELF";
  h += char(elfClass);
  h += char(data);
  // Ten filler bytes bring e_ident to its 16: four of magic, the class, the byte order and these.
  h += std::string(10, '\1');
  h += "\2";
  // The zero is added as a char because a "\0" literal would be read as an empty C string and add
  // nothing.
  h += '\0';
  // Machine 0x1234 with data 1 gives the bytes 34 12, and machine 183 with data 2 gives 00 b7. A
  // data value of 0 takes the low byte first as well.
  h += data == 2 ? char(machine >> 8) : char(machine & 0xff);
  h += data == 2 ? char(machine & 0xff) : char(machine >> 8);
  // The zeros bring the 20 bytes to 64, the size of a 64-bit ELF header.
  return h + std::string(44, '\0');
}

// A probe's first bytes against a phone's ABIs. The bytes are a std::string because headers hold
// zero bytes, at which a C string would end.
struct ElfCase {
  const char* name;
  std::string bytes;
  // The one ABI is what the mismatch words name; the comma-separated list tells what else the
  // phone runs.
  const char* abi;
  const char* abiList;
  bool elf;
  bool fits;
  const char* words;  // on a phone it does not fit
};
void PrintTo(const ElfCase& c, std::ostream* os) { *os << c.name; }
// ELF numbers its machines: 3 is x86, 40 arm, 62 x86-64, 183 arm64 and 243 riscv64. The class and
// byte order count too: 183 with a 32-bit class or big-endian data is no known program and is
// named by its number. The same 32-bit arm header fits a phone that lists armeabi-v7a and not one
// that lists arm64-v8a alone. CutHeader stops at 19 bytes, within e_machine, and so is not taken
// as ELF.
const ElfCase kElfCases[] = {
    {"Arm64OnArm64", elfHeader(2, 1, 183), "arm64-v8a", "arm64-v8a,armeabi-v7a,armeabi", true, true,
     ""},
    {"X86_64OnArm64", elfHeader(2, 1, 62), "arm64-v8a", "arm64-v8a,armeabi-v7a,armeabi", true,
     false, "the probe is an x86-64 program; this phone is arm64-v8a"},
    {"Arm32OnArm64WithArm32", elfHeader(1, 1, 40), "arm64-v8a", "arm64-v8a,armeabi-v7a,armeabi",
     true, true, ""},
    {"Arm32OnArm64Only", elfHeader(1, 1, 40), "arm64-v8a", "arm64-v8a", true, false,
     "the probe is a 32-bit arm program; this phone is arm64-v8a"},
    {"Arm64On32BitPhone", elfHeader(2, 1, 183), "armeabi-v7a", "armeabi-v7a,armeabi", true, false,
     "the probe is an arm64 program; this phone is armeabi-v7a"},
    {"X86OnX86_64", elfHeader(1, 1, 3), "x86_64", "x86_64,x86", true, true, ""},
    {"X86_64OnX86_64", elfHeader(2, 1, 62), "x86_64", "x86_64,x86", true, true, ""},
    {"RiscvOnArm64", elfHeader(2, 1, 243), "arm64-v8a", "arm64-v8a", true, false,
     "the probe is a riscv64 program; this phone is arm64-v8a"},
    // A name that holds another ABI's is not that ABI.
    {"AbiAsAPartOfAName", elfHeader(2, 1, 62), "x86_64x", "x86_64x", true, false,
     "the probe is an x86-64 program; this phone is x86_64x"},
    {"NoAbiSaid", elfHeader(2, 1, 183), "", "", true, false,
     "the probe is an arm64 program; this phone is of an ABI it did not say"},
    {"ArmClassOfAarch64", elfHeader(1, 1, 183), "arm64-v8a", "arm64-v8a", true, false,
     "the probe is a 32-bit program for ELF machine 183, which no Android ABI runs; this phone "
     "is arm64-v8a"},
    {"BigEndianAarch64", elfHeader(2, 2, 183), "arm64-v8a", "arm64-v8a", true, false,
     "the probe is a 64-bit big-endian program for ELF machine 183, which no Android ABI runs; "
     "this phone is arm64-v8a"},
    {"UnknownMachine", elfHeader(2, 1, 0x1234), "arm64-v8a", "arm64-v8a", true, false,
     "the probe is a 64-bit program for ELF machine 4660, which no Android ABI runs; this phone "
     "is arm64-v8a"},
    {"Script", "#!/system/bin/sh\necho hi\n", "arm64-v8a", "arm64-v8a", false, false, ""},
    {"CutHeader", elfHeader(2, 1, 183).substr(0, 19), "arm64-v8a", "arm64-v8a", false, false, ""},
    {"NoByteOrder", elfHeader(2, 0, 183), "arm64-v8a", "arm64-v8a", false, false, ""},
    {"Empty", "", "arm64-v8a", "arm64-v8a", false, false, ""},
};
class VerifyProbeElf : public ::testing::TestWithParam<ElfCase> {};
TEST_P(VerifyProbeElf, FitsThePhoneByItsHeader) {
  const ProbeElf elf = probeElf(GetParam().bytes);
  EXPECT_EQ(GetParam().elf, elf.elf);
  EXPECT_EQ(GetParam().fits, probeFits(elf, GetParam().abi, GetParam().abiList));
  // The words are compared only for an ELF probe that does not fit; in the other cases the table
  // leaves them empty.
  if (GetParam().elf && !GetParam().fits) {
    EXPECT_EQ(GetParam().words, probeMismatchWords(elf, GetParam().abi));
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, VerifyProbeElf, ::testing::ValuesIn(kElfCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A valid cluster that other cases alter by text replacement, so its spelling and spacing must
// match the texts they search for. Constants of one source file are initialized from top to
// bottom, so this one has to stay above kRecord and the tables built from it.
const std::string kCluster =
    R"({"cpumask": 15, "nr_cpus": 4, "nr_opps": 2, "opp_table": [1, 2], "capacity": 512})";
const std::string kRecord =
    R"({"nr_clusters": 1, "is_big_little": 0, "clusters": [)" + kCluster + "]}";

// A depth of 2 gives [[]].
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A record whose one cluster has the first occurrence of from replaced by to. If from is not in
// kCluster, replace throws std::out_of_range, and as the tables call this while they are
// initialized, that would end the program before a test runs.
std::string withCluster(const std::string& from, const std::string& to) {
  std::string c = kCluster;
  c.replace(c.find(from), from.size(), to);
  return R"({"nr_clusters": 1, "is_big_little": 0, "clusters": [)" + c + "]}";
}

// A list of n frequencies.
std::string frequencies(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i == 0 ? "" : ",") + std::to_string(i);
  return out + "]";
}

// Each text must be valid JSON within the depth limit, since the test asserts that it parses
// before it asks whether it is a record.
struct RecordCase {
  const char* name;
  std::string text;
  bool record;
};
// Pairs on either side of a limit pin it: a mask of 4294967295 passes and 4294967296 does not, and
// an opp_table of 32 entries passes while 33 fail. Keys must be exactly the known ones, none
// missing and none added. The 32 entries pass with nr_opps still 2, so the two need not agree. In
// FiveClusters the count does agree with the list, and the record is refused all the same.
const RecordCase kRecordCases[] = {
    {"AsTheProbePrintsIt", kRecord, true},
    {"NoClusters", R"({"nr_clusters": 0, "is_big_little": -7, "clusters": []})", true},
    {"LargestMask", withCluster("15", "4294967295"), true},
    {"ANumber", "5", false},
    {"NullRecord", "null", false},
    {"TextCount", R"({"nr_clusters": "x", "is_big_little": 0, "clusters": []})", false},
    {"FractionCount", R"({"nr_clusters": 1.5, "is_big_little": 0, "clusters": []})", false},
    {"CountPastInt32", R"({"nr_clusters": 2147483648, "is_big_little": 0, "clusters": []})", false},
    {"NoBigLittle", R"({"nr_clusters": 0, "clusters": []})", false},
    {"AnotherKey", R"({"nr_clusters": 0, "is_big_little": 0, "clusters": [], "x": 1})", false},
    {"ClusterANumber", R"({"nr_clusters": 1, "is_big_little": 0, "clusters": [7]})", false},
    {"FiveClusters",
     R"({"nr_clusters": 5, "is_big_little": 0, "clusters": [)" + kCluster + "," + kCluster + "," +
         kCluster + "," + kCluster + "," + kCluster + "]}",
     false},
    {"NegativeMask", withCluster("15", "-1"), false},
    {"MaskPastUint32", withCluster("15", "4294967296"), false},
    {"SeventeenCpus", withCluster("\"nr_cpus\": 4", "\"nr_cpus\": 17"), false},
    {"NegativeCpus", withCluster("\"nr_cpus\": 4", "\"nr_cpus\": -1"), false},
    {"ThirtyThreeOpps", withCluster("\"nr_opps\": 2", "\"nr_opps\": 33"), false},
    {"ThirtyTwoOppTableEntries", withCluster("[1, 2]", frequencies(32)), true},
    {"ThirtyThreeOppTableEntries", withCluster("[1, 2]", frequencies(33)), false},
    {"OppTableNested", withCluster("[1, 2]", "[[1]]"), false},
    {"CapacityText", withCluster("512", "\"512\""), false},
    {"ClusterAnotherKey", withCluster("\"capacity\": 512", "\"capacity\": 512, \"x\": 0"), false},
    {"ClusterWithoutCapacity", withCluster(", \"capacity\": 512", ""), false},
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }
class VerifyRecords : public ::testing::TestWithParam<RecordCase> {};
TEST_P(VerifyRecords, TakesOnlyARecordsShape) {
  // Starting from true shows that parseBounded clears the flag when the text is within the limit.
  bool tooDeep = true;
  const auto j = parseBounded(GetParam().text, tooDeep);
  ASSERT_TRUE(j.has_value());
  EXPECT_FALSE(tooDeep);
  EXPECT_EQ(GetParam().record, isRecord(*j));
}
INSTANTIATE_TEST_SUITE_P(Cases, VerifyRecords, ::testing::ValuesIn(kRecordCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The two flags tell the refusals apart: text that is nested too deep sets tooDeep, while text
// that is merely not JSON leaves both false.
struct DepthCase {
  const char* name;
  std::string text;
  bool parsed;
  bool tooDeep;
};
// Sixteen levels are the most that parse.
const DepthCase kDepthCases[] = {
    {"SixteenDeep", nested(16), true, false},
    {"SeventeenDeep", nested(17), false, true},
    {"DeepInsideAnObject", R"({"record": )" + nested(200000) + "}", false, true},
    // Brackets in a string nest nothing, nor does an escaped quote end it.
    {"BracketsInAString", R"(["\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])",
     true, false},
    {"NotJson", "{", false, false},
};
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }
class VerifyDepths : public ::testing::TestWithParam<DepthCase> {};
TEST_P(VerifyDepths, CountsTheDepthBeforeParsing) {
  // Starting from false, the opposite of the records test, shows that parseBounded itself sets the
  // flag for deep text.
  bool tooDeep = false;
  EXPECT_EQ(GetParam().parsed, parseBounded(GetParam().text, tooDeep).has_value());
  EXPECT_EQ(GetParam().tooDeep, tooDeep);
}
INSTANTIATE_TEST_SUITE_P(Cases, VerifyDepths, ::testing::ValuesIn(kDepthCases),
                         [](const auto& c) { return std::string(c.param.name); });

const std::string kKitPath = "/sys/devices/system/cpu/cputopo/nr_clusters";

// Both arguments are pasted in as raw JSON, so a schema that is text must bring its own quotes;
// passing 1 makes the schema a number.
std::string kitJson(const std::string& record,
                    const std::string& schema = "\"oal-cpuinfo-kit/1\"") {
  return R"({"schema": )" + schema + R"(, "entries": [{"kernel_path": ")" + kKitPath +
         R"("}], "expected": {"result": 0, "record": )" + record + "}}";
}

// A kit's node: a file (text is its bytes) or a link (text is where it points; @OUT stands
// for a folder beside the kit).
struct KitNode {
  bool link;
  std::string path;
  std::string text;
};
struct KitCase {
  const char* name;
  std::vector<KitNode> nodes;
  std::string why;  // "" when the kit is read; otherwise words the refusal holds
};
// The kernel path starts with a slash, so this gives files/sys/... below the kit's folder.
const std::string kFile = "files" + kKitPath;
// A link at kFile sits six folders below the kit, so six steps up reach the kit and seven reach
// its parent, where out lies. The oversized file has 1048577 bytes, one past the limit.
// SchemaANumber, RecordANumber and DeepRecord give no file for their entry, yet the refusal must
// name the schema or the record.
const KitCase kKitCases[] = {
    {"Plain", {{false, "kit.json", kitJson(kRecord)}, {false, kFile, "1\n"}}, ""},
    {"FileLinkedInsideTheKit",
     {{false, "kit.json", kitJson(kRecord)},
      {false, "one", "1\n"},
      {true, kFile, "../../../../../../one"}},
     ""},
    {"FileLinkedToAHostFile",
     {{false, "kit.json", kitJson(kRecord)}, {true, kFile, "@OUT/secret"}},
     kFile + " is a link that leaves the kit"},
    {"FileLinkedUpAndOut",
     {{false, "kit.json", kitJson(kRecord)}, {true, kFile, "../../../../../../../out/secret"}},
     kFile + " is a link that leaves the kit"},
    {"FileLinkedToEtc",
     {{false, "kit.json", kitJson(kRecord)}, {true, kFile, "/etc/shadow"}},
     kFile + " is a link that leaves the kit"},
    {"FilesFolderLinkedOut",
     {{false, "kit.json", kitJson(kRecord)}, {true, "files", "@OUT"}},
     kFile + " is a link that leaves the kit"},
    {"KitJsonLinkedOut", {{true, "kit.json", "@OUT/kit.json"}}, "is a link that leaves the kit"},
    {"FileOverAMebibyte",
     {{false, "kit.json", kitJson(kRecord)}, {false, kFile, std::string((1 << 20) + 1, '1')}},
     kFile + " is larger than 1 MiB"},
    {"SchemaANumber",
     {{false, "kit.json", kitJson(kRecord, "1")}},
     "not a kit of schema oal-cpuinfo-kit/1"},
    {"RecordANumber", {{false, "kit.json", kitJson("5")}}, "expected record is not a record"},
    {"NegativeMask",
     {{false, "kit.json", kitJson(withCluster("15", "-1"))}, {false, kFile, "1\n"}},
     "expected record is not a record"},
    {"DeepRecord", {{false, "kit.json", kitJson(nested(200000))}}, "is not a record"},
};
void PrintTo(const KitCase& c, std::ostream* os) { *os << c.name; }
class VerifyKits : public ::testing::TestWithParam<KitCase> {};
TEST_P(VerifyKits, ReadsTheKitAsATree) {
  TempTree tree;
  const std::string kit = tree.root() + "/kit";
  const std::string out = tree.root() + "/out";
  // The targets outside the kit really exist, and out/kit.json is a valid kit. A refused link is
  // thus refused for where it leads, not because its target is missing or malformed.
  tree.write("out/secret", "host secret\n");
  tree.write("out/kit.json", kitJson(kRecord));
  tree.write("out" + kKitPath, "host secret\n");
  ASSERT_EQ(0, mkdir(kit.c_str(), 0755));
  for (const KitNode& n : GetParam().nodes) {
    if (!n.link) {
      tree.write("kit/" + n.path, n.text);
      continue;
    }
    // Writing and then removing the file leaves its parent folders in place. symlink makes no
    // folders and fails if the name is already there.
    tree.write("kit/" + n.path, "");
    tree.remove("kit/" + n.path);
    std::string target = n.text;
    // Searching backwards from position 0 tests for a prefix. "@OUT/secret" becomes the absolute
    // path of out followed by /secret, while relative targets stay as they are.
    if (target.rfind("@OUT", 0) == 0) target.replace(0, 4, out);
    ASSERT_EQ(0, symlink(target.c_str(), (kit + "/" + n.path).c_str())) << n.path;
  }
  std::string why;
  const std::optional<VerifyKit> read = readVerifyKit(kit, why);
  if (GetParam().why.empty()) {
    ASSERT_TRUE(read.has_value()) << why;
    // The count is asserted because the next lines index the first file. Its name is the kernel
    // path, not the path within the kit, and its bytes are the same whether a link inside the kit
    // led to them or not.
    ASSERT_EQ(1u, read->files.size());
    EXPECT_EQ(kKitPath, read->files[0].first);
    EXPECT_EQ("1\n", read->files[0].second);
    return;
  }
  EXPECT_FALSE(read.has_value());
  // The table gives only a part of the refusal, so it is searched for rather than compared whole.
  EXPECT_NE(std::string::npos, why.find(GetParam().why)) << why;
}
INSTANTIATE_TEST_SUITE_P(Cases, VerifyKits, ::testing::ValuesIn(kKitCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
