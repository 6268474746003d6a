// Turning an entry's name into a safe place below the destination.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace unzip32 {

struct SafeName {
  std::vector<std::string> components;  // folders, then the file's own name
  std::string refusal;                  // non-empty: the entry must not be written
  std::string mapping;                  // non-empty: how the name was changed, for the report
};

struct NameRules {
  bool backslashSeparates = false;  // `\` separates folders like `/`
  bool windows = false;  // reserved device names and characters Windows cannot hold map to `_`
};

// Leading separators, drive letters and UNC prefixes are removed; `.` and
// empty components vanish; `..` is refused. A `\` that does not separate
// folders is a character of a component, which Windows rules map to `_`.
SafeName sanitizeEntryName(const std::string &name, NameRules rules);

// Tells whether a path below the destination is a folder, not a link.
using FolderCheck = std::function<bool(const std::vector<std::string> &)>;

// Why a link in `linkFolder` (its folders below the destination) must not
// point at `target`, or an empty string when the target stays inside. The
// target must be relative, and every `..` must climb out of a real folder
// inside the destination: a `..` after a name that is not a folder (a link,
// or nothing yet) is refused, since a link there could lead anywhere. Plain
// names after the last `..` only descend, so they stay inside whatever links
// they pass through.
std::string refuseLinkTarget(const std::vector<std::string> &linkFolder, const std::string &target,
                             const FolderCheck &isFolder);

}  // namespace unzip32
