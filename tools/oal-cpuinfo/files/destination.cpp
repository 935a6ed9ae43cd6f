// SPDX-License-Identifier: Apache-2.0
#include "files/destination.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace {

// The real path of a place that may not exist yet: its nearest existing ancestor resolved, the
// rest appended, without a trailing slash. nullopt with why when it cannot be resolved.
std::optional<std::string> realPlace(const std::string& place, std::string& why) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(place, error);
  if (!error) {
    std::string text = std::filesystem::weakly_canonical(absolute, error).string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (!error) return text;
  }
  why = error.message();
  return std::nullopt;
}

// Whether place lies below dir, both real paths.
bool below(const std::string& place, const std::string& dir) {
  return place.size() > dir.size() && place.compare(0, dir.size(), dir) == 0 &&
         (dir == "/" || place[dir.size()] == '/');
}

bool danglingLink(const std::string& place) {
  struct stat st;
  return lstat(place.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(place.c_str(), &st) != 0;
}

}  // namespace

std::string destinationProblem(const std::string& dest, const std::string& root,
                               DestinationKind kind) {
  if (danglingLink(dest)) return "is a link to nothing";
  if (root.empty()) return "";
  std::string why;
  const std::optional<std::string> there = realPlace(dest, why);
  if (!there) return "cannot be resolved: " + why;
  const std::optional<std::string> tree = realPlace(root, why);
  if (!tree) return "";
  if (*there == *tree) return "is the root " + root;
  if (kind == DestinationKind::kPicture) return "";
  if (below(*there, *tree)) return "lies below the root " + root;
  if (below(*tree, *there)) return "contains the root " + root;
  return "";
}

bool placesOverlap(const std::string& a, const std::string& b) {
  std::string why;
  const std::optional<std::string> x = realPlace(a, why);
  const std::optional<std::string> y = realPlace(b, why);
  return x && y && (*x == *y || below(*x, *y) || below(*y, *x));
}
