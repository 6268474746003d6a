// What a cancelled extraction left in its destination.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct Leftovers {
  std::vector<std::string> files;  // every entry that is not a folder, relative to the root
  std::size_t folders = 0;
};

// Walks the tree under root (not following links); throws std::filesystem_error.
Leftovers findLeftovers(const std::string &root);

}  // namespace bench
