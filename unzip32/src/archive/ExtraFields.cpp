#include "archive/ExtraFields.h"

#include "UnZip32.h"
#include "archive/NameEncoding.h"
#include "common/ByteReader.h"
#include "common/Crc32.h"
#include "common/EngineError.h"

namespace unzip32 {

namespace {

constexpr uint16_t kZip64 = 0x0001;
constexpr uint16_t kNtfs = 0x000a;
constexpr uint16_t kExtendedTimestamp = 0x5455;
constexpr uint16_t kUnicodePath = 0x7075;
constexpr uint16_t kAes = 0x9901;
// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kNtfsEpochOffset = 116444736000000000ULL;

struct TimeSources {
  bool haveNtfs = false;
  bool haveUnix = false;
  FileTime ntfs;
  FileTime unix;
};

void readZip64(ByteReader field, const SaturatedFields &record, EntryInfo &entry, bool &missing) {
  // Only the values whose 32-bit fields are saturated are present, in this order.
  auto take = [&](uint64_t &target) {
    if (field.remaining() < 8) {
      missing = true;
      return;
    }
    target = field.u64();
  };
  if (record.size32 == 0xFFFFFFFFu) take(entry.size);
  if (record.compressedSize32 == 0xFFFFFFFFu) take(entry.compressedSize);
  if (record.localOffset32 == 0xFFFFFFFFu) take(entry.localHeaderOffset);
}

void readNtfs(ByteReader field, TimeSources &times) {
  field.skip(4);
  while (field.ok() && field.remaining() >= 4) {
    uint16_t tag = field.u16();
    uint16_t size = field.u16();
    if (tag == 1 && size >= 24 && field.remaining() >= 24) {
      uint64_t mtime = field.u64();
      if (mtime >= kNtfsEpochOffset) {
        uint64_t since1970 = mtime - kNtfsEpochOffset;
        times.ntfs.seconds = static_cast<int64_t>(since1970 / 10000000ULL);
        times.ntfs.nanoseconds = static_cast<uint32_t>((since1970 % 10000000ULL) * 100);
        times.haveNtfs = true;
      }
      return;
    }
    field.skip(size);
  }
}

void readExtendedTimestamp(ByteReader field, TimeSources &times) {
  uint8_t present = field.u8();
  if ((present & 1) && field.remaining() >= 4) {
    times.unix.seconds = static_cast<int32_t>(field.u32());
    times.haveUnix = true;
  }
}

void readUnicodePath(ByteReader field, const std::string &storedName, EntryInfo &entry) {
  uint8_t version = field.u8();
  uint32_t nameCrc = field.u32();
  if (!field.ok() || version != 1) return;
  std::string name = field.bytes(field.remaining());
  // The field is only valid for the name it was written with.
  uint32_t crc = crc32Extend(0, storedName.data(), storedName.size());
  if (crc == nameCrc && !name.empty() && isValidUtf8(name)) {
    entry.name = name;
    entry.legacyName = false;
  }
}

void readAes(ByteReader field, EntryInfo &entry) {
  uint16_t vendorVersion = field.u16();
  field.skip(2);  // vendor id "AE"
  uint8_t strength = field.u8();
  uint16_t actualMethod = field.u16();
  if (!field.ok()) return;
  entry.aes = true;
  entry.aesStrength = strength;
  entry.method = actualMethod;
  entry.aesCrcChecked = vendorVersion != 2;
}

}  // namespace

void applyExtraFields(const std::string &extra, const SaturatedFields &record, EntryInfo &entry) {
  ByteReader reader(reinterpret_cast<const uint8_t *>(extra.data()), extra.size());
  TimeSources times;
  // Without a ZIP64 field, 32-bit values of 0xFFFFFFFF are what they say:
  // writers store a size or offset of exactly that in 32 bits.
  bool zip64Missing = false;
  bool zip64Seen = false;
  while (reader.remaining() >= 4) {
    uint16_t id = reader.u16();
    uint16_t size = reader.u16();
    if (size > reader.remaining()) break;  // a damaged tail: keep what was read
    ByteReader field(reinterpret_cast<const uint8_t *>(extra.data()) + reader.position(), size);
    reader.skip(size);
    switch (id) {
      case kZip64:
        if (!zip64Seen) {
          bool missing = false;
          readZip64(field, record, entry, missing);
          zip64Missing = missing;
          zip64Seen = true;
        }
        break;
      case kNtfs:
        readNtfs(field, times);
        break;
      case kExtendedTimestamp:
        readExtendedTimestamp(field, times);
        break;
      case kUnicodePath:
        if (!(entry.flags & 0x800)) readUnicodePath(field, entry.rawName(), entry);
        break;
      case kAes:
        if (entry.storedMethod == 99) readAes(field, entry);
        break;
      default:
        break;
    }
  }
  if (zip64Missing) throw EngineError(UZ_BAD_ARCHIVE, "ZIP64 sizes of an entry are missing");
  if (times.haveNtfs)
    entry.modified = times.ntfs;
  else if (times.haveUnix)
    entry.modified = times.unix;
}

void decodeNameTimeAndExtras(const std::string &extra, const SaturatedFields &record,
                             DosTimeConverter &dosTime, EntryInfo &entry) {
  // Without the UTF-8 flag a name is in a legacy code page, unless it is
  // valid UTF-8: many writers store UTF-8 without setting the flag, and
  // code page text almost never forms valid UTF-8 by chance.
  const bool legacy = !(entry.flags & 0x800) && !isValidUtf8(entry.storedName);
  entry.name = legacy ? cp437ToUtf8(entry.storedName) : entry.storedName;
  entry.legacyName = legacy;
  entry.modified = dosTime.convert(entry.dosDate, entry.dosTime);
  applyExtraFields(extra, record, entry);
  // Most names are stored as they read; keep a second copy only when not.
  if (entry.storedName == entry.name) entry.storedName.clear();
}

}  // namespace unzip32
