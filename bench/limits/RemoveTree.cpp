#include "RemoveTree.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

namespace {

// Descend until the tree offers this many subtrees a thread, or this deep.
constexpr std::size_t kSubtreesPerThread = 4;
constexpr int kMaxDepth = 3;

std::vector<fs::path> foldersIn(const std::vector<fs::path> &level) {
  std::vector<fs::path> below;
  for (const fs::path &folder : level)
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
      if (entry.is_directory() && !entry.is_symlink()) below.push_back(entry.path());
  return below;
}

// Folders below dest, as many as wanted where the tree has them.
std::vector<fs::path> subtreesOf(const fs::path &dest, std::size_t wanted) {
  std::vector<fs::path> level{dest};
  for (int depth = 0; depth < kMaxDepth && level.size() < wanted; ++depth) {
    std::vector<fs::path> below = foldersIn(level);
    if (below.empty()) break;
    level = std::move(below);
  }
  if (level.size() == 1 && level.front() == dest) return {};
  return level;
}

}  // namespace

void removeTree(const std::string &dest) {
  if (!fs::exists(dest)) return;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  const std::vector<fs::path> subtrees = subtreesOf(dest, threads * kSubtreesPerThread);
  std::exception_ptr failure;
  std::mutex failureMutex;
  {
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads && t < subtrees.size(); ++t)
      pool.emplace_back([&, t] {
        try {
          for (std::size_t i = t; i < subtrees.size(); i += threads) fs::remove_all(subtrees[i]);
        } catch (...) {
          const std::lock_guard lock(failureMutex);
          if (!failure) failure = std::current_exception();
        }
      });
  }  // joins
  if (failure) std::rethrow_exception(failure);
  fs::remove_all(dest);  // the files and folders above the subtrees
}

}  // namespace bench
