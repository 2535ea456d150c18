// A path split at its last '/': the folder as typed (with its slash, empty
// for a bare name) and the name after it. Nothing is asked of the disk.
#pragma once

#include <string_view>

struct PathParts {
  std::string_view folder;  // "dir/", "/" or ""
  std::string_view name;
};

inline PathParts SplitPath(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}
