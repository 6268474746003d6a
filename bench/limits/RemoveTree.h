// Removing the tree a measure wrote, outside the timing: one thread unlinking
// a million files takes minutes, so subtrees are removed on several threads.
#pragma once

#include <string>

namespace bench {

// Removes dest and everything in it; nothing when it does not exist.
// Throws std::filesystem::filesystem_error naming the path that failed.
void removeTree(const std::string &dest);

}  // namespace bench
