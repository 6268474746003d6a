#include "Leftovers.h"

#include <algorithm>
#include <filesystem>

namespace bench {

Leftovers findLeftovers(const std::string &root) {
  namespace fs = std::filesystem;
  Leftovers found;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    if (entry.symlink_status().type() == fs::file_type::directory)
      ++found.folders;
    else
      found.files.push_back(fs::relative(entry.path(), root).generic_string());
  }
  std::sort(found.files.begin(), found.files.end());
  return found;
}

}  // namespace bench
