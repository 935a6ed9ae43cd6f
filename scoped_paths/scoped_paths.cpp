// SPDX-License-Identifier: Apache-2.0
#include "scoped_paths.h"

#include "jpeg_oal.h"
#include "jpeg_oal_paths.h"

namespace {

void addTable(std::vector<const char**>& out, const char*& entry) { out.push_back(&entry); }

template <size_t N>
void addTable(std::vector<const char**>& out, const char* (&table)[N]) {
  for (const char*& entry : table) out.push_back(&entry);
}

template <size_t Rows, size_t N>
void addTable(std::vector<const char**>& out, const char* (&table)[Rows][N]) {
  for (auto& row : table) addTable(out, row);
}

}  // namespace

std::vector<const char**> ScopedPaths::entries() {
  std::vector<const char**> out;
  out.reserve(JPEG_OAL_PATH_ENTRIES);
#define OAL_ADD_TABLE(name, entries) addTable(out, name);
  JPEG_OAL_PATH_TABLES(OAL_ADD_TABLE)
#undef OAL_ADD_TABLE
  return out;
}

namespace {

// The compiled-in entries, taken before the first re-rooting, so that nested scopes re-root
// the kernel's paths rather than each other's.
const std::vector<const char*>& compiledIn() {
  static const std::vector<const char*> paths = [] {
    std::vector<const char*> out;
    for (const char** entry : ScopedPaths::entries()) out.push_back(*entry);
    return out;
  }();
  return paths;
}

}  // namespace

ScopedPaths::ScopedPaths(const std::string& root) {
  const std::vector<const char**> all = entries();
  const std::vector<const char*>& kernel = compiledIn();
  // The strings are all made before any pointer to them is taken.
  rooted_.reserve(all.size());
  for (size_t k = 0; k < all.size(); ++k) {
    saved_.emplace_back(all[k], *all[k]);
    const bool absolute = kernel[k] != nullptr && kernel[k][0] == '/';
    rooted_.push_back(absolute ? root + kernel[k] : std::string());
  }
  for (size_t k = 0; k < all.size(); ++k) {
    *all[k] = rooted_[k].empty() ? kernel[k] : rooted_[k].c_str();
  }
}

ScopedPaths::~ScopedPaths() {
  for (const auto& [entry, original] : saved_) *entry = original;
}
