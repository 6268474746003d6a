// Include and exclude patterns with *, ? and [...] wildcards.
#pragma once

#include <string>
#include <vector>

namespace unzip32 {

class EntrySelection {
 public:
  EntrySelection(std::vector<std::string> include, std::vector<std::string> exclude)
      : include_(std::move(include)), exclude_(std::move(exclude)) {}
  // True when the name matches an include pattern (or there are none) and no
  // exclude pattern. Wildcards match across folder separators.
  bool selects(const std::string &name) const;
  // True when there is no pattern at all.
  bool selectsAll() const { return include_.empty() && exclude_.empty(); }

 private:
  std::vector<std::string> include_;
  std::vector<std::string> exclude_;
};

}  // namespace unzip32
