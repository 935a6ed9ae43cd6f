// SPDX-License-Identifier: Apache-2.0
// Every sentence the inspector says, and the stable codes its JSON spells, keyed by fact. The
// printers look words up here and decide nothing; a plan's words are in print/plan_words.h, and
// the sentences its stages write into it in print/step_words.h.
#ifndef TOOLS_OAL_CPUINFO_PRINT_WORDS_H_
#define TOOLS_OAL_CPUINFO_PRINT_WORDS_H_

#include <string>

#include "data/parts.h"
#include "facts/report.h"
#include "phone/probe.h"
#include "phone/verify_report.h"
#include "print/hex.h"

// Codes of the JSON contract.
inline constexpr char kSchema[] = "oal-cpuinfo/2";
const char* stageCode(Stage stage);
const char* causeCode(Cause cause);
const char* cpuinfoCode(CpuinfoFact fact);
// null for a device tree that was not consulted; the errno name for a failed open.
std::string treeCode(const CpuFacts& cpu);
// "ENOENT"; "" for 0.
std::string errnoName(int error);
// The text's status column: "opened", "missing", "denied" or "error".
const char* statusWord(const FileFact& file);

std::string stageWords(Stage stage);

// What the library took from a file; capture gives the status of a captured tree's file.
std::string tookWords(const FileFact& file, const std::optional<CaptureList>& capture);

// The failure in one sentence.
std::string reasonWords(const Failure& failure, const Report& report);

// How a CPU's model came about, or why there is none.
std::string cpuWhy(const CpuFacts& cpu);

std::string disagreementWords(const Disagreement& d);

// What the kernel view says of the ranks, a sentence each: cpu_capacity that orders nothing,
// clusters from the cpufreq policies alone, ranks that tie or rest on the first frequency.
std::vector<std::string> rankNoteLines(const KernelView& k);

// A file's SELinux facts for the text: its label, whether a plan added it, and what the domain
// asked for may do, or why that cannot be told.
std::string labelWords(const FileFact& file, const std::optional<std::string>& domain);

// The narrow fix for a broad rule, one statement a line, for the text; none without one.
std::vector<std::string> labelAdviceLines(const FileFact& file);
std::vector<std::string> labelAdviceLines(const std::string& advice);

// What a denial's note says of the capture's labels of its name; "" for none.
std::string avcNoteWords(const AvcFact& avc);

// What the capture's SELinux facts say, line by line, for explain's text.
std::vector<std::string> selinuxLines(const Report& report);

// What a model number means for the core that gives it: the core's own name ("Cortex-A78"),
// the design a semi-custom core is built on, or a stand-in ("stand-in 79 for Cortex-X1");
// "model N" where no core is known, "no model" for -1. Every output names models through this.
std::string modelWords(int32_t model, const CoreFacts* core);

// "abilist", "cpuinfo", or null when nothing told.
const char* arm64From(const Arm64Fact& fact);
// Whether the phone runs arm64 code and what says so; "" when nothing tells.
std::string arm64Words(const Arm64Fact& fact);

// verify: the domain and folder the probe ran in ("ran as u:r:shell:s0 from /data/local/tmp/
// oal-verify.x1Y2z3"), and what that run says of the codec's domain: the short form for the
// JSON, the sentence for the text.
std::string verifyRanWords(const VerifyReport& report);
const char* verifyCodecDomainCode();
std::string verifyCodecDomainWords();

// A probe the phone cannot execute: "the probe is an x86-64 program; this phone is arm64-v8a".
std::string probeMismatchWords(const ProbeElf& probe, const std::string& abi);
// A probe that is no ELF program at all.
std::string probeNotElfWords(const std::string& path);

#endif  // TOOLS_OAL_CPUINFO_PRINT_WORDS_H_
