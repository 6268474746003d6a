// What the central directory says about one entry.
#pragma once

#include <cstdint>
#include <string>

namespace unzip32 {

struct FileTime {
  int64_t seconds = 0;  // since the Unix epoch
  uint32_t nanoseconds = 0;
};

struct EntryInfo {
  size_t index = 0;
  std::string name;        // UTF-8
  std::string storedName;  // the bytes as stored, when they differ from `name`
  uint16_t madeBy = 0;
  uint16_t flags = 0;
  uint16_t storedMethod = 0;  // as in the header (99 for AES)
  uint16_t method = 0;        // the compression method of the data
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint64_t localHeaderOffset = 0;  // position in the file
  uint32_t externalAttributes = 0;
  FileTime modified;
  bool aes = false;
  bool aesCrcChecked = true;  // AE-2 entries store no CRC
  uint8_t aesStrength = 0;    // 1, 2, 3: 128, 192, 256-bit keys
  // The name is in the code page of the system that made the archive, which
  // the archive does not say: `name` reads it as code page 437 until
  // decodeLegacyNames has chosen one for all such names.
  bool legacyName = false;

  // The name's bytes as the archive stores them.
  const std::string &rawName() const { return storedName.empty() ? name : storedName; }
  bool encrypted() const { return (flags & 0x1) != 0; }
  bool hasDataDescriptor() const { return (flags & 0x8) != 0; }
  // Whether `\` separates folders in the name, as it does in a DOS or
  // Windows path: the entry was made on such a file system and its name
  // holds no `/`. Elsewhere `\` is a character of the name (the second byte
  // of many Shift-JIS characters, for one).
  bool backslashSeparates() const;
  // The Unix mode bits, when the entry was made on a Unix-like system.
  uint32_t unixMode() const;
  bool isDirectory() const;
  bool isSymlink() const;
  // FIFOs, devices, sockets: never created.
  bool isSpecialFile() const;
  bool isFifo() const;
  // Flag bit 6: PKWARE's strong encryption, which nothing here decrypts.
  bool strongEncryption() const { return (flags & 0x40) != 0; }
};

}  // namespace unzip32
