#include "ZipBuilder.h"

#include <random>

#include "LittleEndian.h"

namespace ziptest {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kMax16 = 0xFFFFu;

// What an entry's records store, once its data is compressed.
struct Resolved {
  std::string data;
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint64_t size = 0;
  uint64_t compressedSize = 0;
  bool zip64 = false;
};

Resolved resolve(const EntrySpec &entry) {
  Resolved r;
  r.data = entry.compressed ? *entry.compressed : compress(entry.method, entry.content);
  r.flags = entry.flags;
  if (!entry.compressed) r.flags |= methodFlags(entry.method);
  if (entry.dataDescriptor) r.flags |= kFlagDataDescriptor;
  r.crc = entry.crc.value_or(crc32Of(entry.content));
  r.size = entry.size.value_or(entry.content.size());
  r.compressedSize = entry.compressedSize.value_or(r.data.size());
  const uint64_t needsZip64 = entry.noZip64AtMax32 ? kMax32 + 1ull : kMax32;
  r.zip64 = entry.zip64 || r.size >= needsZip64 || r.compressedSize >= needsZip64;
  return r;
}

uint16_t versionNeeded(const EntrySpec &entry, bool zip64) {
  if (entry.method == kLzma || entry.method == kXz || entry.method == kZstd) return 63;
  if (entry.method == kBzip2) return 46;
  if (zip64) return 45;
  return 20;
}

uint16_t length16(const std::string &field) {
  return static_cast<uint16_t>(field.size());
}

std::string localHeader(const EntrySpec &entry, const Resolved &r) {
  const std::string &name = entry.localName ? *entry.localName : entry.name;
  std::string extra;
  if (r.zip64) {
    std::string sizes;
    putU64(sizes, entry.dataDescriptor ? 0 : r.size);
    putU64(sizes, entry.dataDescriptor ? 0 : r.compressedSize);
    extra = extraField(0x0001, sizes);
  }
  extra += entry.localExtra;
  std::string out;
  putU32(out, kLocalSignature);
  putU16(out, versionNeeded(entry, r.zip64));
  putU16(out, r.flags);
  putU16(out, entry.method);
  putU16(out, entry.modified.time);
  putU16(out, entry.modified.date);
  if (entry.dataDescriptor) {
    putU32(out, 0);
    putU32(out, r.zip64 ? kMax32 : 0);
    putU32(out, r.zip64 ? kMax32 : 0);
  } else {
    putU32(out, r.crc);
    putU32(out, r.zip64 ? kMax32 : static_cast<uint32_t>(r.compressedSize));
    putU32(out, r.zip64 ? kMax32 : static_cast<uint32_t>(r.size));
  }
  putU16(out, length16(name));
  putU16(out, length16(extra));
  return out + name + extra;
}

std::string descriptor(const EntrySpec &entry, const Resolved &r) {
  std::string out;
  if (entry.descriptorSignature) putU32(out, kDescriptorSignature);
  putU32(out, r.crc);
  if (r.zip64) {
    putU64(out, r.compressedSize);
    putU64(out, r.size);
  } else {
    putU32(out, static_cast<uint32_t>(r.compressedSize));
    putU32(out, static_cast<uint32_t>(r.size));
  }
  return out;
}

std::string centralRecord(const EntrySpec &entry, const Resolved &r, uint64_t offset) {
  const bool zip64 = r.zip64 || offset > kMax32 || (offset == kMax32 && !entry.noZip64AtMax32);
  std::string extra;
  if (zip64) {
    std::string values;
    putU64(values, r.size);
    putU64(values, r.compressedSize);
    putU64(values, offset);
    extra = extraField(0x0001, values);
  }
  extra += entry.centralExtra;
  std::string out;
  putU32(out, kCentralSignature);
  putU16(out, static_cast<uint16_t>((entry.host << 8) | 63));
  putU16(out, versionNeeded(entry, zip64));
  putU16(out, r.flags);
  putU16(out, entry.method);
  putU16(out, entry.modified.time);
  putU16(out, entry.modified.date);
  putU32(out, r.crc);
  putU32(out, zip64 ? kMax32 : static_cast<uint32_t>(r.compressedSize));
  putU32(out, zip64 ? kMax32 : static_cast<uint32_t>(r.size));
  putU16(out, length16(entry.name));
  putU16(out, length16(extra));
  putU16(out, length16(entry.comment));
  putU16(out, 0);  // disk number start
  putU16(out, 0);  // internal attributes
  putU32(out, entry.externalAttributes);
  putU32(out, zip64 ? kMax32 : static_cast<uint32_t>(offset));
  return out + entry.name + extra + entry.comment;
}

}  // namespace

DosDateTime dosDateTime(int year, int month, int day, int hour, int minute, int second) {
  DosDateTime dos;
  dos.time = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  dos.date = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  return dos;
}

std::string localRecord(const EntrySpec &entry) {
  const Resolved r = resolve(entry);
  std::string out = localHeader(entry, r) + r.data;
  if (entry.dataDescriptor) out += descriptor(entry, r);
  return out;
}

size_t localHeaderSize(const EntrySpec &entry) {
  return localHeader(entry, resolve(entry)).size();
}

std::string buildZip(const ArchiveSpec &archive) {
  std::string out = archive.prefix;
  // What to add to a position in `out` to get an offset as stored.
  const uint64_t lead = archive.hole - (archive.offsetsIncludePrefix ? 0 : archive.prefix.size());
  std::vector<Resolved> resolved;
  std::vector<uint64_t> offsets;
  for (const EntrySpec &entry : archive.entries) {
    resolved.push_back(resolve(entry));
    const Resolved &r = resolved.back();
    if (entry.localOffset) {
      offsets.push_back(*entry.localOffset +
                        (archive.offsetsIncludePrefix ? archive.prefix.size() : 0));
      continue;
    }
    offsets.push_back(out.size() + lead);
    out += localHeader(entry, r);
    out += r.data;
    if (entry.dataDescriptor) out += descriptor(entry, r);
  }
  const uint64_t centralStart = out.size() + lead;
  for (size_t i = 0; i < archive.entries.size(); ++i)
    out += centralRecord(archive.entries[i], resolved[i], offsets[i]);
  const uint64_t centralSize = out.size() + lead - centralStart;
  const uint64_t count = archive.declaredEntryCount.value_or(archive.entries.size());
  const bool zip64 = archive.zip64End || count >= kMax16 || centralStart >= kMax32;
  if (zip64) {
    const uint64_t zip64EndOffset = out.size() + lead;
    putU32(out, kZip64EndSignature);
    putU64(out, 44);  // size of the rest of this record
    putU16(out, static_cast<uint16_t>((kHostUnix << 8) | 63));
    putU16(out, 45);
    putU32(out, 0);  // this disk
    putU32(out, 0);  // disk with the central directory
    putU64(out, count);
    putU64(out, count);
    putU64(out, centralSize);
    putU64(out, centralStart);
    putU32(out, kZip64LocatorSignature);
    putU32(out, 0);
    putU64(out, zip64EndOffset);
    putU32(out, 1);  // total disks
  }
  putU32(out, kEndSignature);
  putU16(out, 0);
  putU16(out, 0);
  putU16(out, zip64 ? kMax16 : static_cast<uint16_t>(count));
  putU16(out, zip64 ? kMax16 : static_cast<uint16_t>(count));
  putU32(out, zip64 ? kMax32 : static_cast<uint32_t>(centralSize));
  putU32(out, zip64 ? kMax32 : static_cast<uint32_t>(centralStart));
  putU16(out, length16(archive.comment));
  return out + archive.comment;
}

std::string buildZip(const std::vector<EntrySpec> &entries) {
  ArchiveSpec archive;
  archive.entries = entries;
  return buildZip(archive);
}

EntrySpec fileEntry(std::string name, std::string content, uint16_t method) {
  EntrySpec entry;
  entry.name = std::move(name);
  entry.content = std::move(content);
  entry.method = method;
  return entry;
}

EntrySpec folderEntry(std::string name) {
  EntrySpec entry;
  entry.name = std::move(name);
  entry.externalAttributes = (040755u << 16) | 0x10u;  // Unix folder, and the DOS folder bit
  return entry;
}

EntrySpec symlinkEntry(std::string name, std::string target) {
  return unixEntry(std::move(name), std::move(target), 0120777u);
}

EntrySpec unixEntry(std::string name, std::string content, uint32_t mode) {
  EntrySpec entry = fileEntry(std::move(name), std::move(content));
  entry.externalAttributes = mode << 16;
  return entry;
}

std::string extraField(uint16_t id, const std::string &payload) {
  std::string out;
  putU16(out, id);
  putU16(out, length16(payload));
  return out + payload;
}

std::string unicodePathExtra(const std::string &headerName, const std::string &utf8Name) {
  return unicodePathExtraWithCrc(crc32Of(headerName), utf8Name);
}

std::string unicodePathExtraWithCrc(uint32_t nameCrc, const std::string &utf8Name) {
  std::string payload;
  putU8(payload, 1);
  putU32(payload, nameCrc);
  return extraField(0x7075, payload + utf8Name);
}

std::string extendedTimestampExtra(int64_t modified) {
  std::string payload;
  putU8(payload, 1);  // modification time present
  putU32(payload, static_cast<uint32_t>(static_cast<int32_t>(modified)));
  return extraField(0x5455, payload);
}

std::string ntfsTimesExtra(int64_t modified, uint32_t hundredNanoseconds) {
  constexpr uint64_t kUnixEpochIn1601 = 11644473600ull;
  const uint64_t fileTime =
      (static_cast<uint64_t>(modified) + kUnixEpochIn1601) * 10000000ull + hundredNanoseconds;
  std::string payload;
  putU32(payload, 0);  // reserved
  putU16(payload, 0x0001);
  putU16(payload, 24);
  putU64(payload, fileTime);
  putU64(payload, fileTime);
  putU64(payload, fileTime);
  return extraField(0x000a, payload);
}

void addExtra(EntrySpec &entry, const std::string &extra) {
  entry.localExtra += extra;
  entry.centralExtra += extra;
}

std::string sampleText(size_t size, unsigned seed) {
  static const char *const words[] = {"zip ",    "archive ", "entry ", "folder ", "extract ",
                                      "method ", "data ",    "safe ",  "name ",   "\n"};
  std::mt19937 random(seed);
  std::string out;
  out.reserve(size + 16);
  while (out.size() < size) out += words[random() % 10];
  out.resize(size);
  return out;
}

std::string noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char &c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

}  // namespace ziptest
