#include "archive/EntryInfo.h"

namespace unzip32 {

namespace {
constexpr uint16_t kMadeByUnix = 3;
constexpr uint16_t kMadeByMacOsX = 19;
// "Version made by" systems whose paths separate folders with `\`: MS-DOS
// and OS/2 FAT, Atari ST (GEMDOS), OS/2 HPFS, Windows NTFS, VFAT; 11 is
// MVS in the format's list but NTFS for writers that followed an older one.
constexpr uint16_t kBackslashSystems[] = {0, 5, 6, 10, 11, 14};
// The file type bits of a Unix mode, as zip archives store them whatever
// the system that reads them.
constexpr uint32_t kTypeMask = 0170000;
constexpr uint32_t kFifo = 0010000;
constexpr uint32_t kDirectoryType = 0040000;
constexpr uint32_t kRegular = 0100000;
constexpr uint32_t kLink = 0120000;
}  // namespace

uint32_t EntryInfo::unixMode() const {
  uint16_t system = madeBy >> 8;
  if (system != kMadeByUnix && system != kMadeByMacOsX) return 0;
  return externalAttributes >> 16;
}

bool EntryInfo::backslashSeparates() const {
  const uint16_t system = madeBy >> 8;
  for (const uint16_t s : kBackslashSystems)
    if (s == system) return name.find('/') == std::string::npos;
  return false;
}

bool EntryInfo::isDirectory() const {
  if (!name.empty() && (name.back() == '/' || (name.back() == '\\' && backslashSeparates())))
    return true;
  uint32_t mode = unixMode();
  if (mode != 0) return (mode & kTypeMask) == kDirectoryType;
  return (externalAttributes & 0x10) != 0;  // the MS-DOS directory attribute
}

bool EntryInfo::isSymlink() const {
  uint32_t mode = unixMode();
  return mode != 0 && (mode & kTypeMask) == kLink;
}

bool EntryInfo::isFifo() const {
  return (unixMode() & kTypeMask) == kFifo;
}

bool EntryInfo::isSpecialFile() const {
  uint32_t mode = unixMode();
  if (mode == 0) return false;
  uint32_t type = mode & kTypeMask;
  return type != 0 && type != kRegular && type != kDirectoryType && type != kLink;
}

}  // namespace unzip32
