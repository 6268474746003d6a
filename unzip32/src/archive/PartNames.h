// The names of the other parts of a split archive, derived from the name of
// the part the caller gave: nothing is looked up in the folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace unzip32 {

// The disk `disk` (0 is the first) of a spanned set whose last disk is
// `lastPart`: "name.zip" gives "name.z01", "name.z02" and so on, in the
// case of the given extension.
std::string spannedPartPath(const std::string &lastPart, uint32_t disk);

// The part `number` (1 is the first) of a byte-split set whose first part is
// `firstPart` ("name.zip.001" gives "name.zip.002"), or nothing when
// `firstPart` is not named like the first part of such a set.
std::optional<std::string> byteSplitPartPath(const std::string &firstPart, unsigned number);

// The name of a part as a message shows it: without its folder.
std::string partName(const std::string &path);

}  // namespace unzip32
