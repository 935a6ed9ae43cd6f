// SPDX-License-Identifier: Apache-2.0
#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <string.h>

#include <set>

#include "scoped_paths.h"
#include "support/temp_tree.h"

namespace {

// The kernel paths are taken before the entries are re-rooted.
struct Tree {
  std::vector<std::string> files = fuzzFiles();
  // Members are initialized in this order, so the directory exists before paths uses its root; on
  // destruction the path entries are restored before the directory goes.
  TempTree dir = TempTree::inMemory();
  ScopedPaths paths{dir.root()};
  std::set<std::string> present;
};

Tree& tree() {
  // Built on first use and shared by all inputs of the process.
  static Tree t;
  return t;
}

}  // namespace

// Splits the input at 0xff bytes into a header and records. A record's first byte, modulo the
// number of files, picks the file and the rest is its text: with five files, byte 6 picks file 1.
// A later record for the same file replaces the earlier one.
std::string loadInput(const uint8_t* data, size_t size) {
  Tree& t = tree();
  std::vector<std::string> texts(t.files.size());
  std::vector<bool> given(t.files.size(), false);
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t end = input.find('\xff');
  std::string header = input.substr(0, end);
  while (end != std::string::npos) {
    const size_t start = end + 1;
    end = input.find('\xff', start);
    const std::string record = input.substr(start, end == std::string::npos ? end : end - start);
    if (record.empty()) continue;
    const size_t k = static_cast<uint8_t>(record[0]) % t.files.size();
    texts[k] = record.substr(1);
    // Kept apart from the text, since a record of one byte makes an empty file, not a missing one.
    given[k] = true;
  }
  t.present.clear();
  for (size_t k = 0; k < t.files.size(); ++k) {
    // The kernel's paths are absolute; below the tree they are relative to its root.
    const std::string relative = t.files[k].substr(1);
    if (!given[k]) {
      // Removes what an earlier input may have left, so that the result depends on this input
      // alone.
      t.dir.remove(relative);
      continue;
    }
    t.dir.write(relative, texts[k]);
    t.present.insert(t.files[k]);
  }
  return header;
}

bool hasFile(size_t k) {
  return k < tree().files.size() && tree().present.contains(tree().files[k]);
}

void fillPattern(GuardedRecord& record) { memset(&record, 0xA5, sizeof record); }

bool keepsPattern(const void* field, size_t bytes) {
  const unsigned char* p = static_cast<const unsigned char*>(field);
  for (size_t k = 0; k < bytes; ++k) {
    if (p[k] != 0xA5) return false;
  }
  return true;
}

bool guardsIntact(const GuardedRecord& record) {
  return keepsPattern(record.before, sizeof record.before) &&
         keepsPattern(record.after, sizeof record.after);
}

void applyHeader(const std::string& header, VCodecCPUInfo& info) {
  // The byte read as a two's complement number.
  if (!header.empty()) {
    const int byte = static_cast<unsigned char>(header[0]);
    // 0xfe is 254 and becomes -2. An empty header leaves the count unchanged.
    info.nr_clusters = byte < 128 ? byte : byte - 256;
  }
  // Mask i needs bytes 1 + 4i to 4 + 4i, so a 10-byte header sets two masks and its last byte is
  // ignored.
  for (size_t i = 0; i < VCODEC_MAX_CLUSTERS && header.size() >= 5 + 4 * i; ++i) {
    uint32_t mask = 0;
    memcpy(&mask, header.data() + 1 + 4 * i, 4);
    info.cpumask[i] = mask;
  }
}

// The record must have been through fillPattern, or the guard check fails.
int32_t callChecked(int32_t (*stage)(VCodecCPUInfo*), GuardedRecord& record) {
  const int fds = openDescriptorCount();
  const int32_t rc = stage(&record.info);
  FUZZ_CHECK(openDescriptorCount() == fds);
  FUZZ_CHECK(guardsIntact(record));
  return rc;
}

std::string topologyHeader(bool masks) {
  VCodecCPUInfo info{};
  VCodecQueryCPUTopoInfo(&info);
  std::string header(1, static_cast<char>(info.nr_clusters));
  if (masks) header.append(reinterpret_cast<const char*>(info.cpumask), sizeof info.cpumask);
  return header;
}

int openDescriptorCount() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) abort();
  // The descriptor opened for this listing is counted in every call, so it cancels out when two
  // counts are compared.
  int count = 0;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}
