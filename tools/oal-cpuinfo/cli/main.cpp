// SPDX-License-Identifier: Apache-2.0
// oal-cpuinfo: shows and explains what the library's CPU description query sees on this device
// or on a captured tree, captures a device's files, and lists them. The command line only.
#include <android/log.h>
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "capture/capture.h"
#include "cli/commands.h"
#include "facts/paths.h"
#include "files/cleanup.h"
#include "files/printable.h"
#include "files/tree.h"
#include "jpeg_oal.h"
#include "phone/verify.h"
#include "print/standard_output.h"

namespace {

// Everything any verb may be given; each verb binds the options it takes.
struct Options {
  bool log = false;
  bool version = false;
  std::string root;
  bool json = false;
  std::string dir;
  bool adb = false;
  std::string serial;
  std::string overlay;
  std::string domain;
  bool assume = false;
  std::string policy;
  std::string layout;
  bool table = false;
  bool csv = false;
  std::string columns;
  bool summary = false;
  std::vector<std::string> roots;
  std::string output;
  bool plan = false;
  KitRequest kit;
  std::string kit_name;
  std::string verify_kit;
  std::string probe;
};

// Exit statuses as --help words them, per verb.
constexpr const char* kQueryStatus =
    "  0  the query returned 0\n"
    "  1  the query failed\n"
    "  2  wrong usage, or a --root that is refused\n";
constexpr const char* kExplainStatus =
    "  0  the query returned 0 (with --domain D, the query as D runs it)\n"
    "  1  the query failed\n"
    "  2  wrong usage, a --root that is refused, or a --domain no usable policy can answer\n";
constexpr const char* kCaptureStatus =
    "  0  the capture is written\n"
    "  1  the phone cannot be reached, its session fails or passes a limit, or DIR cannot be "
    "written\n"
    "  2  wrong usage, a --root that is refused, or a DIR that exists and is not empty, is a\n"
    "     link to nothing, or is the root, lies below it or contains it\n";
constexpr const char* kPlanStatus =
    "  0  the query returns 0 once the plan's files are added\n"
    "  1  it still fails: something remains blocked; or the overlay or the kit cannot be\n"
    "     written\n"
    "  2  wrong usage, a --root that is refused, an overlay or kit folder that is not empty, an\n"
    "     overlay that exists as an archive, an overlay or kit folder that is a link to nothing,\n"
    "     is the root, lies below it or contains it, or a refused --install-dir\n";
constexpr const char* kDrawStatus =
    "  0  the query returned 0, and the picture is written\n"
    "  1  the query failed (the picture shows how far it got), or FILE cannot be written\n"
    "  2  wrong usage, a --root that is refused, a format this build cannot write, or a FILE\n"
    "     that is the root or a link to nothing\n";
constexpr const char* kVerifyStatus =
    "  0  the phone's query returned 0, and with --kit its result and record are kit.json's\n"
    "  1  the query failed or differs from the kit, or the phone cannot be reached, execute the\n"
    "     probe's machine or run the probe\n"
    "  2  wrong usage, a --kit without a kit.json, or a --probe that cannot be read or is no\n"
    "     ELF program\n";
// The phone session's limits as --help words them, for capture and verify.
std::string sessionLimits(const char* items) {
  return std::string(
             "\nLimits of the phone session (each ends it with exit status 1 and one line saying "
             "which):\n"
             "  30 s from the start for the phone's first answer\n"
             "  an item's own timeout and 30 s more from its begin, however its bytes trickle:\n"
             "    ") +
         items +
         "\n"
         "  30 s without a byte sent or received between items\n"
         "  OAL_CPUINFO_ADB_IDLE changes the 30 s and OAL_CPUINFO_ADB_DEADLINE the whole "
         "session's\n"
         "  deadline, in seconds\n";
}

constexpr const char* kPathsStatus =
    "  0  the list is printed\n"
    "  2  wrong usage\n";
constexpr const char* kAllStatus =
    "  0  the query returned 0, the capture is written, or the list or banner is printed\n"
    "  1  the query failed, or the phone cannot be reached\n"
    "  2  wrong usage, or a root or folder that is refused\n";

constexpr const char* kLogAbout = "show the library's log lines (debug priority) on standard error";

std::string footer(const char* statuses, const std::string& examples) {
  return std::string("Exit status:\n") + statuses + "\nExamples:\n" + examples;
}

// A verb with the options every verb takes. Unknown words are kept, not thrown, so that
// usageError can word them.
CLI::App* addVerb(CLI::App& app, Options& o, const char* name, const char* about,
                  const char* statuses, const std::string& examples) {
  CLI::App* verb = app.add_subcommand(name, about);
  verb->group("Commands");
  verb->allow_extras();
  verb->footer(footer(statuses, examples));
  verb->add_flag("--log", o.log, kLogAbout);
  return verb;
}

// A value option; given twice, the last one counts.
void addValue(CLI::App* verb, const char* option, std::string& value, const char* name,
              const char* about) {
  verb->add_option(option, value, about)
      ->type_name(name)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void addRoot(CLI::App* verb, std::string& root, const char* name, const char* about) {
  addValue(verb, "--root", root, name, about);
}

void addJson(CLI::App* verb, bool& json) {
  verb->add_flag("--json", json, "print one JSON object instead of text");
}

// The option's name without an attached "=value".
std::string optionName(const std::string& word) { return word.substr(0, word.find('=')); }

bool takes(const CLI::App& verb, const std::string& option) {
  return verb.get_option_no_throw(option) != nullptr;
}

int usageError(const CLI::App& app, const CLI::App* verb, const std::string& what) {
  const std::string help =
      verb != nullptr ? app.get_name() + " " + verb->get_name() : app.get_name();
  // what may quote the command line, which a script may have filled from outside.
  fprintf(stderr, "%s: %s; see %s --help\n", app.get_name().c_str(), printable(what).c_str(),
          help.c_str());
  return 2;
}

// The first word the verb did not take, worded: an option of another verb, an unknown
// option, or an argument too many. An implied show sends the reader to the top-level help.
int unknownWord(const CLI::App& app, const CLI::App& verb, bool typed, const std::string& word) {
  const CLI::App* helpOf = typed ? &verb : nullptr;
  const std::string who = typed ? verb.get_name() : verb.get_name() + ", the default command,";
  if (word.size() < 2 || word[0] != '-') {
    return usageError(app, helpOf, who + " takes no argument \"" + word + "\"");
  }
  const std::string name = optionName(word);
  bool known = takes(app, name);
  for (const CLI::App* other : app.get_subcommands({})) known = known || takes(*other, name);
  if (known) return usageError(app, helpOf, who + " does not take " + name);
  return usageError(app, helpOf, "unknown option " + name);
}

// CLI11 reads "--root=" as a missing value; it is an empty one.
std::vector<std::string> splitEmptyValues(std::vector<std::string> args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].size() > 3 && args[i].starts_with("--") && args[i].back() == '=') {
      args[i].pop_back();
      args.insert(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, "");
      ++i;
    }
  }
  return args;
}

// CLI11's own errors, worded with what the command line holds. The verb is the one being
// parsed when it failed; words is the command line in its order.
int parseError(const CLI::App& app, const CLI::App* verb, const std::vector<std::string>& words,
               const CLI::ParseError& e) {
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr && verb != nullptr) {
    for (const CLI::Option* opt : verb->get_options()) {
      if (opt->get_positional() && opt->get_required() && opt->count() == 0) {
        return usageError(
            app, verb,
            verb->get_name() + " needs " + opt->get_name() + ", " + opt->get_description());
      }
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && !words.empty()) {
    // Values are taken as given, so the mismatch is a value option with nothing after it.
    return usageError(app, verb, words.back() + " needs a value");
  }
  if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
    for (const std::string& word : words) {
      if (word.starts_with("-") && word.find('=') != std::string::npos) {
        return usageError(app, verb, optionName(word) + " takes no value");
      }
    }
  }
  return usageError(app, verb, e.what());
}

// Checks capture's own rules, then copies.
int runCapture(const CLI::App& app, const CLI::App& verb, const Options& o) {
  if (verb.get_option("--root")->count() > 0 && o.adb) {
    return usageError(app, &verb, "--root and --adb cannot be used together");
  }
  if (verb.get_option("--serial")->count() > 0 && !o.adb) {
    return usageError(app, &verb, "--serial needs --adb");
  }
  const std::string base = o.dir.substr(o.dir.rfind('/') + 1);
  if (base == ".tar" || base == ".tar.gz" || base == ".tgz") {
    return usageError(app, &verb, "DIR " + o.dir + " is an archive with an empty NAME");
  }
  CaptureSource source;
  source.root = o.root;
  source.adb = o.adb;
  if (!o.serial.empty()) source.serial = o.serial;
  // capture lists a special file or a link out of the tree; it only needs a usable root.
  if (!source.root.empty() && !rootIsSafe(source.root, {})) return 2;
  return capture(o.dir, source);
}

// show's table, CSV and summary, after their own rules.
int runShowViews(const CLI::App& app, const CLI::App& verb, const Options& o) {
  const bool columns = verb.get_option("--columns")->count() > 0;
  if (o.summary && (o.table || o.csv || o.json || columns)) {
    return usageError(app, &verb,
                      "--summary cannot be used with --table, --csv, --columns or --json");
  }
  if (o.summary) {
    if (verb.get_option("--root")->count() > 0 && !o.roots.empty()) {
      return usageError(app, &verb, "--summary takes --root or ROOT arguments, not both");
    }
    if (!o.roots.empty()) return runSummary(o.roots, true);
    return runSummary({o.root}, false);
  }
  if (o.table && o.csv) return usageError(app, &verb, "--table and --csv cannot be used together");
  if (!o.table && !o.csv) return usageError(app, &verb, "--columns needs --table or --csv");
  if (o.json) return usageError(app, &verb, "--json cannot be used with --table or --csv");
  std::vector<Column> chosen = allColumns();
  if (columns) {
    std::string unknown;
    const std::optional<std::vector<Column>> parsed = parseColumns(o.columns, unknown);
    if (!parsed) return usageError(app, &verb, "--columns: unknown column \"" + unknown + "\"");
    chosen = *parsed;
  }
  return runTable(o.root, o.csv, chosen);
}

// draw's own rules, then the picture.
int runDrawVerb(const CLI::App& app, const CLI::App& verb, const Options& o) {
  if (verb.get_option("--output")->count() == 0) {
    return usageError(app, &verb,
                      "draw needs -o FILE, the picture to write (- for standard output)");
  }
  const std::optional<DrawFormat> format = drawFormatOf(o.output);
  if (!format) {
    return usageError(app, &verb,
                      "-o " + o.output +
                          ": the picture's format follows its ending: .png, .svg, "
                          ".pdf or .txt, or - for standard output");
  }
  if (verb.get_option("--assume")->count() > 0 && !o.plan) {
    return usageError(app, &verb, "--assume needs --plan");
  }
  return runDraw(o.root, o.output, *format, o.plan, o.assume, o.domain, o.policy);
}

// verify's own rules: it needs --adb.
int runVerifyVerb(const CLI::App& app, const CLI::App& verb, const Options& o) {
  if (!o.adb) return usageError(app, &verb, "verify needs --adb");
  VerifyRequest request;
  if (!o.serial.empty()) request.serial = o.serial;
  request.kit = o.verify_kit;
  request.probe = o.probe;
  request.json = o.json;
  return runVerify(request);
}

// plan's own rules: the kit's options need the kit.
int runPlanVerb(const CLI::App& app, const CLI::App& verb, const Options& o) {
  for (const char* option : {"--install-dir", "--kit-name"}) {
    if (verb.get_option(option)->count() > 0 && verb.get_option("--write-kit")->count() == 0) {
      return usageError(app, &verb, std::string(option) + " needs --write-kit");
    }
  }
  KitRequest kit = o.kit;
  if (verb.get_option("--kit-name")->count() > 0) kit.name = o.kit_name;
  return runPlan(o.root, o.json, o.overlay, o.assume, o.policy, o.domain, kit, o.layout);
}

struct Verbs {
  CLI::App* show;
  CLI::App* explain;
  CLI::App* plan;
  CLI::App* capture;
  CLI::App* paths;
  CLI::App* draw;
  CLI::App* verify;
};

// The top level and every verb with its options, bound to o.
Verbs addVerbs(CLI::App& app, Options& o) {
  app.name("oal-cpuinfo");
  app.set_help_flag("-h,--help", "print this help and exit");
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.footer(footer(kAllStatus,
                    "  oal-cpuinfo show --json\n"
                    "  oal-cpuinfo explain --root phone-dump\n"
                    "  oal-cpuinfo capture phone-dump --adb\n"
                    "\nWith no command, oal-cpuinfo runs show. See oal-cpuinfo(1)."));
  app.add_flag("--log", o.log, kLogAbout);
  app.add_flag("-V,--version", o.version,
               "print the tool's version and the library's banner, and exit");
  app.require_subcommand(0, 1);

  Verbs v;
  v.show =
      addVerb(app, o, "show", "the result and the record per cluster (the default)", kQueryStatus,
              "  oal-cpuinfo show --json\n"
              "  oal-cpuinfo --root tests/data/devices/sample\n"
              "  oal-cpuinfo show --table --columns cpu,core,rank\n"
              "  oal-cpuinfo show --summary caps/*.tar.gz\n");
  v.explain =
      addVerb(app, o, "explain", "the query file by file, and why it ended so", kExplainStatus,
              "  oal-cpuinfo explain --root phone-dump\n"
              "  oal-cpuinfo explain --root phone-dump --domain mediacodec\n");
  v.plan = addVerb(app, o, "plan",
                   "every blocker between the device and a working query, and the files that "
                   "would remove each",
                   kPlanStatus,
                   "  oal-cpuinfo plan --root phone-dump\n"
                   "  oal-cpuinfo plan --root phone-dump --write-overlay phone-fixed\n"
                   "  oal-cpuinfo plan --root phone-dump --write-kit phone-kit\n");
  for (CLI::App* verb : {v.show, v.explain, v.plan}) {
    addRoot(verb, o.root, "DIR", "read every kernel file below DIR instead of /");
    addJson(verb, o.json);
  }
  addValue(v.explain, "--domain", o.domain, "D",
           "with a captured policy: whether domain D (mediacodec, hal_camera_default, ...) may "
           "open and read each file");
  addValue(v.plan, "--domain", o.domain, "D",
           "plan for the query as domain D runs it, under the captured or given policy");
  for (CLI::App* verb : {v.explain, v.plan}) {
    addValue(verb, "--policy", o.policy, "FILE",
             "a binary policy (the build's precompiled_sepolicy, a userdebug phone's "
             "/sys/fs/selinux/policy) in place of the capture's");
  }
  v.show->add_flag("--table", o.table, "one aligned row per CPU, with a header line");
  v.show->add_flag("--csv", o.csv, "one CSV record per CPU, after a header record");
  addValue(v.show, "--columns", o.columns, "LIST",
           "with --table or --csv: the columns, comma-separated, in this order (CPU, ONLINE, "
           "CLUSTER, POLICY, PART, CORE, MODEL, MODEL_FROM, MAXFREQ, CAPACITY, RANK)");
  v.show->add_flag("--summary", o.summary,
                   "one line per root: the result and the clusters, or the failure and the "
                   "command that would help");
  v.show->add_option("ROOT", o.roots, "with --summary: folders or archives, one line each")
      ->type_name("");
  addValue(v.plan, "--write-overlay", o.overlay, "DIR",
           "write the device's files and the added ones into DIR, a new or empty folder, or "
           "into one archive DIR.tar.gz, .tgz or .tar");
  v.plan->add_flag("--assume", o.assume,
                   "also remove blockers by stated assumptions, each marked in the added files");
  addValue(v.plan, "--layout", o.layout, "CPUS:CORE,...",
           "the cores of CPUs the capture could not see (offline or absent), as the parts table "
           "spells them: 0-3:cortex-a55,4-6:cortex-a78,7:cortex-x1; never against what it shows");
  addValue(v.plan, "--write-kit", o.kit.dir, "DIR",
           "write the kit for a read-only phone into DIR, a new or empty folder: the added "
           "files, the C that points the library's path entries at them, Android.bp, kit.json");
  addValue(v.plan, "--install-dir", o.kit.install_dir, "PATH",
           "with --write-kit: where the phone's image holds the kit's files, below /vendor/etc, "
           "/odm/etc, /product/etc, /system_ext/etc or /system/etc (default "
           "/vendor/etc/oal-cpuinfo)");
  addValue(v.plan, "--kit-name", o.kit_name, "NAME",
           "with --write-kit: the name every module of the kit's Android.bp begins with "
           "(default oal-kit-DEVICE from the capture's ro.product.device, or oal-kit)");

  v.capture = addVerb(app, o, "capture",
                      "copy a device's kernel files into DIR, or into one archive NAME.tar.gz",
                      kCaptureStatus,
                      "  oal-cpuinfo capture phone-dump --adb\n"
                      "  oal-cpuinfo capture copy --root tests/data/devices/sample\n");
  v.capture
      ->add_option("DIR", o.dir,
                   "a new or empty folder to copy into, or a new NAME.tar.gz, .tgz or .tar")
      ->type_name("")
      ->required();
  addRoot(v.capture, o.root, "SRC", "copy from the tree below SRC instead of /");
  v.capture->add_flag("--adb", o.adb, "copy from a phone over adb");
  addValue(v.capture, "-s,--serial", o.serial, "S", "with --adb: the phone's serial (adb -s S)");
  v.capture->footer(v.capture->get_footer() +
                    sessionLimits("5 s for a kernel file, 120 s for the policy, 30 s for a "
                                  "command"));

  v.verify = addVerb(app, o, "verify",
                     "run the query on the phone itself, with a kit's files if given, and "
                     "compare with the kit",
                     kVerifyStatus,
                     "  oal-cpuinfo verify --adb\n"
                     "  oal-cpuinfo verify --adb --kit phone-kit\n");
  v.verify->add_flag("--adb", o.adb, "run on a phone over adb (the only way verify runs)");
  addValue(v.verify, "--kit", o.verify_kit, "DIR",
           "a kit of plan --write-kit: its files take the place of the kernel's, and the result "
           "is compared with kit.json's expected one");
  addValue(v.verify, "--probe", o.probe, "FILE",
           "send this probe, an ELF program the phone runs, instead of the one for its ABI");
  addValue(v.verify, "-s,--serial", o.serial, "S", "the phone's serial (adb -s S)");
  addJson(v.verify, o.json);
  v.verify->footer(v.verify->get_footer() + sessionLimits("30 s for the probe and getprop"));

  v.draw =
      addVerb(app, o, "draw",
              "a picture of the record as the codec will see it: one box per cluster", kDrawStatus,
              "  oal-cpuinfo draw --root phone-dump -o phone.png\n"
              "  oal-cpuinfo draw --root phone-dump --plan -o -\n");
  addRoot(v.draw, o.root, "DIR", "read every kernel file below DIR instead of /");
  addValue(v.draw, "-o,--output", o.output, "FILE",
           "write FILE: .png, .svg, .pdf, or .txt for ASCII art; - for ASCII art on standard "
           "output");
  v.draw->add_flag("--plan", o.plan, "draw the record once plan's files are added, and mark them");
  v.draw->add_flag("--assume", o.assume,
                   "with --plan: as plan --assume, stated assumptions remove blockers too");
  addValue(v.draw, "--domain", o.domain, "D",
           "with a captured or given policy: mark the files that domain D may not read");
  addValue(v.draw, "--policy", o.policy, "FILE",
           "a binary policy (the build's precompiled_sepolicy, a userdebug phone's "
           "/sys/fs/selinux/policy) in place of the capture's");

  v.paths = addVerb(app, o, "paths", "every file the library may read, then the context files",
                    kPathsStatus, "  oal-cpuinfo paths\n");
  return v;
}

// An empty value is never "not given": a script's unset variable must not pick a default.
// Gives what is empty, worded, or nothing.
std::optional<std::string> emptyValue(const CLI::App& app, const CLI::App& verb) {
  for (const CLI::App* scope : {&app, &verb}) {
    for (const CLI::Option* opt : scope->get_options()) {
      if (opt->get_type_size() == 0 || opt->count() == 0) continue;
      for (const std::string& value : opt->results()) {
        if (value.empty()) {
          return opt->get_name() + (opt->get_positional() ? " is an empty name" : " is empty");
        }
      }
    }
  }
  return std::nullopt;
}

// Parses the words after the program's name. No verb means show: it goes after the leading
// top-level flags, unless help is asked there. Gives the verb, or the exit status of help or of
// a usage error.
std::variant<CLI::App*, int> parseWords(CLI::App& app, CLI::App* show,
                                        std::vector<std::string> args) {
  args = splitEmptyValues(std::move(args));
  size_t at = 0;
  bool helpAsked = false;
  while (at < args.size() && args[at].starts_with("-") && takes(app, args[at])) {
    helpAsked = helpAsked || args[at] == "-h" || args[at] == "--help";
    ++at;
  }
  bool typed = true;
  if (at < args.size() && !args[at].starts_with("-")) {
    const std::string& word = args[at];
    if (app.get_subcommands([&](CLI::App* verb) { return verb->check_name(word); }).empty()) {
      return usageError(app, nullptr, "unknown command \"" + word + "\"");
    }
  } else if (!helpAsked) {
    typed = false;
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(at), show->get_name());
  }
  // CLI11 takes the words last first, and uses them up.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const bool inVerb = typed && !app.get_subcommands().empty();
    return parseError(app, inVerb ? app.get_subcommands()[0] : nullptr, args, e);
  }
  CLI::App* verb = app.get_subcommands().empty() ? show : app.get_subcommands()[0];
  if (!verb->remaining().empty()) {
    return unknownWord(app, *verb, typed, verb->remaining().front());
  }
  // Only a summary takes roots as arguments.
  const CLI::Option* roots = verb->get_option_no_throw("ROOT");
  if (roots != nullptr && roots->count() > 0 && verb->get_option("--summary")->count() == 0) {
    return unknownWord(app, *verb, typed, roots->as<std::vector<std::string>>().front());
  }
  if (const std::optional<std::string> empty = emptyValue(app, *verb)) {
    fprintf(stderr, "%s: %s\n", app.get_name().c_str(), empty->c_str());
    return 2;
  }
  return verb;
}

int run(int argc, char** argv) {
  CLI::App app{"Shows what the library's CPU description query sees on a device."};
  Options o;
  const Verbs verbs = addVerbs(app, o);
  const std::variant<CLI::App*, int> parsed = parseWords(app, verbs.show, {argv + 1, argv + argc});
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const CLI::App* verb = std::get<CLI::App*>(parsed);

  if (o.log) {
    // liblog drops debug lines on a Linux host unless the process asks for them.
    __android_log_set_logger(__android_log_stderr_logger);
    __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);
  }
  if (o.version) {
    printf("oal-cpuinfo %s\n", OAL_CPUINFO_VERSION);
    // The banner is the library's own puts; ours must reach the stream first.
    fflush(stdout);
    return version() >= 0 ? 0 : 1;
  }
  if (verb == verbs.paths) {
    for (const std::string& path : allPaths()) printf("%s\n", path.c_str());
    return 0;
  }
  if (verb == verbs.capture) return runCapture(app, *verb, o);
  if (verb == verbs.verify) return runVerifyVerb(app, *verb, o);
  if (verb == verbs.plan) return runPlanVerb(app, *verb, o);
  if (verb == verbs.draw) return runDrawVerb(app, *verb, o);
  if (verb == verbs.show && (o.table || o.csv || o.summary || !o.columns.empty() ||
                             verb->get_option("--columns")->count() > 0)) {
    return runShowViews(app, *verb, o);
  }
  return runReport(o.root, o.json, verb == verbs.explain, o.domain, o.policy);
}

}  // namespace

int main(int argc, char** argv) {
  installSignalCleanup();
  watchStandardOutput();
  try {
    return flushedStandardOutput(run(argc, argv));
  } catch (const std::exception& e) {
    fprintf(stderr, "oal-cpuinfo: %s\n", e.what());
    return flushedStandardOutput(1);
  }
}
