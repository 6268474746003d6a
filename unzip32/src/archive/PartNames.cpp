/*
 * Builds the paths of an archive's other parts from the path of one, by text alone and without
 * touching the disk.
 */
#include "archive/PartNames.h"

#include <cctype>
#include <cstdio>

namespace unzip32 {

namespace {

size_t nameStart(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// Only `text` is lowered, so `tail` must be given in lower case.
bool endsWithIgnoringCase(const std::string &text, const std::string &tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i])
      return false;
  return true;
}

}  // namespace

std::string spannedPartPath(const std::string &lastPart, uint32_t disk) {
  // The extension after the name's last dot gives way to "z01"; a name
  // without one gets it appended.
  const size_t dot = lastPart.rfind('.');
  // A dot in a folder name or at the very end starts no extension: for dir.x/data the number is
  // appended to the whole path.
  const bool hasExtension =
      dot != std::string::npos && dot >= nameStart(lastPart) && dot + 1 < lastPart.size();
  const std::string stem = hasExtension ? lastPart.substr(0, dot) : lastPart;
  const bool upper = hasExtension && std::isupper(static_cast<unsigned char>(lastPart[dot + 1]));
  char number[16];
  // Disks count from 0 but part names from 1: disk 0 gives 01, and disk 99 widens to 100.
  std::snprintf(number, sizeof number, "%02u", static_cast<unsigned>(disk + 1));
  return stem + (upper ? ".Z" : ".z") + number;
}

std::optional<std::string> byteSplitPartPath(const std::string &firstPart, unsigned number) {
  if (!endsWithIgnoringCase(firstPart, ".zip.001")) return std::nullopt;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03u", number);
  // Replaces just the three digits: a.zip.001 with number 2 gives a.zip.002.
  return firstPart.substr(0, firstPart.size() - 3) + digits;
}

std::string partName(const std::string &path) {
  return path.substr(nameStart(path));
}

}  // namespace unzip32
