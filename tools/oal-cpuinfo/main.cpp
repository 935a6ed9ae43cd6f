// SPDX-License-Identifier: Apache-2.0
// oal-cpuinfo: shows and explains what the library's CPU description query sees on this device
// or on a captured tree, captures a device's files, and lists them. The command line only.
#include <android/log.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "capture.h"
#include "explain.h"
#include "jpeg_oal.h"
#include "output.h"
#include "paths.h"
#include "scoped_paths.h"

namespace {

// A mistyped root would only look like a device without any kernel files.
bool usableRoot(const std::string& root) {
  struct stat st;
  const char* why = nullptr;
  if (stat(root.c_str(), &st) != 0) {
    why = "does not exist";
  } else if (!S_ISDIR(st.st_mode)) {
    why = "is not a directory";
  } else if (access(root.c_str(), R_OK | X_OK) != 0) {
    why = "cannot be read";
  }
  if (why != nullptr) fprintf(stderr, "oal-cpuinfo: --root %s %s\n", root.c_str(), why);
  return why == nullptr;
}

int report(const std::string& root, bool json, bool explain) {
  if (!root.empty() && !usableRoot(root)) return 2;
  std::unique_ptr<ScopedPaths> rooted;
  if (!root.empty()) rooted = std::make_unique<ScopedPaths>(root);
  const Report r = explainDevice(root);
  // As a codec does it: the log line goes through the table's slot 0.
  jpeg_oal_funcs oal;
  if (jpeg_queryOAL(JPEG_OAL_VERSION, JPEG_OAL_FUNCS_SIZE, &oal) == 0) {
    oal.oal_printlog("oal-cpuinfo: CPU query on %s returned %d\n",
                     root.empty() ? "/" : root.c_str(), r.result);
  }
  if (json) {
    printJson(stdout, r, explain);
  } else {
    printText(stdout, r, root, explain);
  }
  if (r.walk_mismatch) {
    fprintf(stderr,
            "oal-cpuinfo: WARNING: the stages one by one do not end as the query does: %s\n",
            r.walk_mismatch->c_str());
  }
  return r.result == 0 ? 0 : 1;
}

int run(int argc, char** argv) {
  CLI::App app{"Shows what the library's CPU description query sees on a device."};
  app.name("oal-cpuinfo");
  app.fallthrough();
  bool log = false;
  bool showVersion = false;
  app.add_flag("--log", log, "show the library's log lines (debug priority) on standard error");
  app.add_flag("--version", showVersion, "print the library's banner");

  std::string root;
  bool json = false;
  CLI::App* show =
      app.add_subcommand("show", "the result and the record per cluster (the default)");
  CLI::App* explain = app.add_subcommand("explain", "the query file by file, and why it ended so");
  for (CLI::App* verb : {show, explain}) {
    verb->add_option("--root", root, "read every kernel file below DIR instead of /")
        ->type_name("DIR");
    verb->add_flag("--json", json, "one JSON object instead of text");
  }

  CLI::App* captureVerb = app.add_subcommand("capture", "copy a device's kernel files into DIR");
  std::string dir;
  CaptureSource source;
  bool adb = false;
  std::string serial;
  captureVerb->add_option("DIR", dir, "an empty or new folder")->required();
  CLI::Option* srcRoot =
      captureVerb->add_option("--root", source.root, "copy from a tree below SRC")
          ->type_name("SRC");
  CLI::Option* adbFlag = captureVerb->add_flag("--adb", adb, "copy from a phone over adb");
  captureVerb->add_option("--serial", serial, "the phone's serial (adb -s)")
      ->type_name("S")
      ->needs(adbFlag);
  srcRoot->excludes(adbFlag);

  CLI::App* paths = app.add_subcommand("paths",
                                       "every file the library may read, then the "
                                       "context files that explain and capture add");
  app.require_subcommand(0, 1);

  // No verb means show.
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool verbGiven = !args.empty() && (args[0] == "show" || args[0] == "explain" ||
                                           args[0] == "capture" || args[0] == "paths");
  const bool topLevelOnly = !args.empty() && (args[0] == "--help" || args[0] == "-h");
  if (!verbGiven && !topLevelOnly) args.insert(args.begin(), "show");
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }

  if (log) {
    // liblog drops debug lines on a Linux host unless the process asks for them.
    __android_log_set_logger(__android_log_stderr_logger);
    __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);
  }
  if (showVersion) return version() >= 0 ? 0 : 1;
  if (*paths) {
    for (const std::string& path : allPaths()) printf("%s\n", path.c_str());
    return 0;
  }
  if (*captureVerb) {
    source.adb = adb;
    if (!serial.empty()) source.serial = serial;
    if (!source.root.empty() && !usableRoot(source.root)) return 2;
    return capture(dir, source);
  }
  return report(root, json, explain->parsed());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    fprintf(stderr, "oal-cpuinfo: %s\n", e.what());
    return 1;
  }
}
