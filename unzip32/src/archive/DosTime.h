// MS-DOS date and time fields (local time) as seconds since the epoch.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "archive/EntryInfo.h"

namespace unzip32 {

class DosTimeConverter {
 public:
  FileTime convert(uint16_t date, uint16_t time);

 private:
  // mktime consults the time zone files on every call; entries of one
  // archive share few distinct hours, so their starts are kept.
  std::unordered_map<uint32_t, int64_t> hourStarts_;
};

}  // namespace unzip32
