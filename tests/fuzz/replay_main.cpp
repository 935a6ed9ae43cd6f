// SPDX-License-Identifier: Apache-2.0
// Outside a fuzzing build: runs the target on each input file or folder of inputs given, as a
// regression test. "--seed DIR" prints a seed made from the device tree below DIR instead.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "scoped_paths.h"

// Feeds stored inputs to the fuzz target one by one, or builds a seed from a device tree.
// Replaying reads each file whole and passes its bytes to the target, which aborts the process on
// a failed check, so reaching the end means that every input passed. A seed is the target's header
// followed by one record for each regular file found below the folder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int replay(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    std::cerr << "no such input: " << path << "\n";
    return 1;
  }
  std::vector<std::string> inputs;
  if (S_ISDIR(st.st_mode)) {
    DIR* dir = opendir(path.c_str());
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name[0] != '.' && name != "README") inputs.emplace_back(path).append("/").append(name);
    }
    closedir(dir);
    // readdir gives names in no fixed order; sorting makes runs repeat in the same order.
    std::sort(inputs.begin(), inputs.end());
  } else {
    inputs.push_back(path);
  }
  for (const std::string& input : inputs) {
    const std::string bytes = readFile(input);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::cout << "replayed " << inputs.size() << " inputs from " << path << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--seed") {
    const std::string root = argv[2];
    std::string seed;
    {
      // The entries are re-rooted in this block alone. fuzzFiles() runs after it, so its paths can
      // be joined to root below.
      ScopedPaths paths(root);
      seed = fuzzSeedHeader();
    }
    const std::vector<std::string> files = fuzzFiles();
    for (size_t k = 0; k < files.size(); ++k) {
      const std::string path = root + files[k];
      struct stat st;
      // A missing file gets no record, so it is missing on replay too.
      if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      std::string text = readFile(path);
      // A 0xFF byte in the text would start a new record.
      text.erase(std::remove(text.begin(), text.end(), '\xff'), text.end());
      seed += '\xff';
      seed += static_cast<char>(k);
      seed += text;
    }
    std::cout << seed;
    return 0;
  }
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " INPUT_OR_FOLDER... | --seed DEVICE_DIR\n";
    return 2;
  }
  for (int k = 1; k < argc; ++k) {
    if (replay(argv[k]) != 0) return 1;
  }
  return 0;
}
