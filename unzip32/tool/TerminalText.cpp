/*
 * Turns sizes and names into text that fits a terminal line. The length functions count UTF-8
 * characters by skipping continuation bytes, so a name is measured and cut by characters, not
 * bytes.
 */
#include "TerminalText.h"

#include <cstdio>
#include <iterator>

namespace {

bool continuesCharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string byteCount(double bytes) {
  static const char *const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  size_t unit = 0;
  // Stops at the last unit, so a huge value grows in EiB instead of running past the table. 1536
  // is divided once and shows as 1.5 KiB.
  while (bytes >= 1024 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0)
    std::snprintf(text, sizeof text, "%.0f B", bytes);
  else
    std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string printable(std::string_view text, bool keepLines) {
  std::string shown(text);
  for (char &c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = keepLines && (c == '\n' || c == '\t');
    if ((byte < 0x20 || byte == 0x7F) && !kept) c = '?';
  }
  return shown;
}

size_t shownLength(std::string_view text) {
  size_t length = 0;
  for (char c : text)
    if (!continuesCharacter(c)) ++length;
  return length;
}

std::string lastCharacters(std::string_view text, size_t room) {
  if (shownLength(text) <= room) return std::string(text);
  // With room for 3 or fewer the mark is left out, which also keeps the subtraction below from
  // wrapping. "abcdefgh" in 5 gives "...gh".
  const std::string_view mark = room > 3 ? "..." : "";
  size_t keep = room - mark.size();
  size_t start = text.size();
  while (start > 0 && keep > 0) {
    --start;
    // Only a character's first byte uses up room, so the walk back ends at the start of a
    // character.
    if (!continuesCharacter(text[start])) --keep;
  }
  return std::string(mark) + std::string(text.substr(start));
}
