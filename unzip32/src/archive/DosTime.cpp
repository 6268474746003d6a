/*
 * Turns DOS date and time fields into epoch seconds, calling mktime once per distinct date and
 * hour and adding minutes and seconds by arithmetic.
 */
#include "archive/DosTime.h"

#include <algorithm>
#include <ctime>

namespace unzip32 {

FileTime DosTimeConverter::convert(uint16_t date, uint16_t time) {
  uint32_t hour = (time >> 11) & 0x1F;
  uint32_t key = uint32_t{date} << 5 | hour;
  auto found = hourStarts_.find(key);
  if (found == hourStarts_.end()) {
    std::tm tm{};
    tm.tm_year = ((date >> 9) & 0x7F) + 80;
    // A month or day of 0 becomes 1; mktime would otherwise roll back into the month before.
    tm.tm_mon = std::max(((date >> 5) & 0x0F) - 1, 0);
    tm.tm_mday = std::max(date & 0x1F, 1);
    tm.tm_hour = static_cast<int>(hour);
    tm.tm_isdst = -1;  // DOS times are local times
    found = hourStarts_.emplace(key, static_cast<int64_t>(std::mktime(&tm))).first;
  }
  FileTime result;
  result.seconds = found->second + ((time >> 5) & 0x3F) * 60 + (time & 0x1F) * 2;
  return result;
}

}  // namespace unzip32
