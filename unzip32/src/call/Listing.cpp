#include "call/Listing.h"

#include "decode/Methods.h"
#include "platform/System.h"

namespace unzip32 {

void listEntry(const USERFUNCTIONS &callbacks, const EntryInfo &entry) {
  if (!callbacks.message) return;
  const platform::LocalTime time = platform::localTime(entry.modified.seconds);
  uint32_t ratio = entry.size == 0 || entry.compressedSize >= entry.size
                       ? 0
                       : static_cast<uint32_t>(1000 - entry.compressedSize * 1000 / entry.size);
  char flag = entry.isDirectory() ? 'd' : entry.isSymlink() ? 'l' : '-';
  callbacks.message(entry.size, entry.compressedSize, ratio, static_cast<uint32_t>(time.month),
                    static_cast<uint32_t>(time.day), static_cast<uint32_t>(time.year),
                    static_cast<uint32_t>(time.hour), static_cast<uint32_t>(time.minute), flag,
                    entry.name.c_str(), methodName(entry.method), entry.crc,
                    static_cast<char>(entry.encrypted() ? 1 : 0));
}

}  // namespace unzip32
