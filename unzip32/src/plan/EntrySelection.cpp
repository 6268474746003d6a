#include "plan/EntrySelection.h"

#include <algorithm>

#include "platform/System.h"

namespace unzip32 {

bool EntrySelection::selects(const std::string &name) const {
  auto matches = [&](const std::string &pattern) {
    return platform::matchesPattern(pattern, name);
  };
  if (!include_.empty() && std::none_of(include_.begin(), include_.end(), matches)) return false;
  return std::none_of(exclude_.begin(), exclude_.end(), matches);
}

}  // namespace unzip32
