// What -l prints for an archive: a heading, one row per entry the engine
// lists, then the total of those rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct ListedEntry {
  uint64_t size = 0;
  uint64_t compressedSize = 0;
  uint32_t savedPerMille = 0;
  uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  char flag = '-';  // 'd' folder, 'l' link, '-' file
  std::string name;
  std::string method;
  uint32_t crc = 0;
  bool encrypted = false;
};

class EntryListing {
 public:
  // `rowsOnly`: no heading and no total, for scripts.
  EntryListing(std::FILE *out, bool rowsOnly) : out_(out), rowsOnly_(rowsOnly) {}

  // A new archive.
  void begin();
  void add(const ListedEntry &entry);
  // The total; the heading too when no entry was listed.
  void end();

 private:
  std::FILE *out_;
  void heading();

  bool rowsOnly_;
  bool headed_ = false;
  uint64_t entries_ = 0;
  uint64_t size_ = 0;
  uint64_t compressedSize_ = 0;
};
