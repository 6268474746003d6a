#include "archive/RecoveryWalk.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "UnZip32.h"
#include "archive/DosTime.h"
#include "archive/ExtraFields.h"
#include "archive/LocalHeader.h"
#include "archive/ZipSignatures.h"
#include "common/ByteReader.h"
#include "common/EngineError.h"

namespace unzip32 {

namespace {

constexpr size_t kWindow = 1u << 20;
constexpr ptrdiff_t kBlock = 64;

// The file seen through one window of kWindow bytes, read again wherever a
// look falls outside it. The walk mostly moves forward, so most bytes are
// read once; the search budget bounds what searches read.
class ForwardWindow {
 public:
  // Searches stop for good once they have looked at four times the file:
  // a crafted file of headers whose data never ends must not make the walk
  // quadratic.
  explicit ForwardWindow(const ArchiveFile &file)
      : file_(file), searchBudget_(4 * file.size() + kWindow) {}

  uint64_t size() const { return file_.size(); }

  // The bytes at [position, position + length), or null when the file ends
  // first. `length` must not exceed kWindow: the longest look is a header's
  // name and extra field, at most 128 KiB.
  const uint8_t *at(uint64_t position, size_t length) {
    if (position > size() || size() - position < length) return nullptr;
    if (position < start_ || position + length > start_ + bytes_.size()) {
      start_ = position;
      bytes_.resize(static_cast<size_t>(std::min<uint64_t>(kWindow, size() - position)));
      file_.readAt(start_, bytes_.data(), bytes_.size());
    }
    return bytes_.data() + (position - start_);
  }

  // The first position at or after `from` where a "PK" signature begins;
  // nullopt when none does before the end.
  std::optional<uint64_t> nextSignature(uint64_t from) {
    while (from + 4 <= size() && searched_ < searchBudget_) {
      const uint8_t *window = at(from, 4);
      const size_t available = static_cast<size_t>(start_ + bytes_.size() - from);
      const uint8_t *p = window, *last = window + available - 3;
      while (p < last) {
        // Blocks without a "PK" pair, nearly all of random or compressed
        // data, cost one pass that the compiler vectorises.
        if (last - p >= kBlock + 1) {
          unsigned pairs = 0;
          for (ptrdiff_t i = 0; i < kBlock; ++i) pairs |= (p[i] == 'P') & (p[i + 1] == 'K');
          if (!pairs) {
            p += kBlock;
            continue;
          }
        }
        const uint8_t *end = std::min(p + kBlock, last);
        for (; p < end; ++p)
          if (p[0] == 'P' && p[1] == 'K' && p[2] < 9 && p[3] < 9 && p[2] != 0) {
            searched_ += static_cast<uint64_t>(p - window) + 1;
            return from + static_cast<uint64_t>(p - window);
          }
      }
      searched_ += available - 3;
      from += available - 3;
    }
    return std::nullopt;
  }

 private:
  const ArchiveFile &file_;
  uint64_t start_ = 0;
  uint64_t searched_ = 0;
  uint64_t searchBudget_;
  std::vector<uint8_t> bytes_;
};

bool isRecordAfterData(uint32_t signature) {
  return signature == kLocalSignature || signature == kCentralSignature ||
         signature == kEndSignature || signature == kZip64EndSignature;
}

struct Descriptor {
  uint64_t dataEnd = 0;
  uint64_t length = 0;  // of the descriptor itself
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
};

// A descriptor at `end`, with or without its signature and with 32- or
// 64-bit sizes, whose compressed size is the data's length. The form a
// record or the end of the file follows wins: a 64-bit descriptor also
// reads as a 32-bit one with a wrong size. A signed one with anything else
// after it (damage) is taken when no form is followed so.
std::optional<Descriptor> descriptorAt(ForwardWindow &window, uint64_t dataStart, uint64_t end) {
  const uint64_t length = end - dataStart;
  std::optional<Descriptor> fallback;
  for (const bool withSignature : {true, false}) {
    for (const bool wide : {false, true}) {
      const size_t size = (withSignature ? 4 : 0) + 4 + (wide ? 16 : 8);
      const uint8_t *p = window.at(end, size);
      if (!p) continue;
      ByteReader r(p, size);
      if (withSignature && r.u32() != kDescriptorSignature) continue;
      Descriptor d{end, size, r.u32(), 0, 0};
      d.compressedSize = wide ? r.u64() : r.u32();
      d.size = wide ? r.u64() : r.u32();
      if (d.compressedSize != length) continue;
      const uint8_t *next = window.at(end + size, 4);
      if (end + size == window.size() || (next && isRecordAfterData(le32(next)))) return d;
      if (withSignature && !fallback) fallback = d;
    }
  }
  return fallback;
}

// The end of data whose sizes follow it: the first place past `dataStart`
// where a descriptor matches.
std::optional<Descriptor> findDescriptor(ForwardWindow &window, uint64_t dataStart) {
  uint64_t from = dataStart;
  while (std::optional<uint64_t> at = window.nextSignature(from)) {
    const uint32_t signature = le32(window.at(*at, 4));
    if (signature == kDescriptorSignature) {
      if (auto d = descriptorAt(window, dataStart, *at)) return d;
    } else if (isRecordAfterData(signature)) {
      // A descriptor without its signature ends right before the next record.
      for (uint64_t back : {12u, 20u})
        if (*at >= dataStart + back)
          if (auto d = descriptorAt(window, dataStart, *at - back)) return d;
    }
    from = *at + 1;
  }
  // The last entry of a file cut right after its unsigned descriptor.
  for (uint64_t back : {12u, 20u})
    if (window.size() >= dataStart + back)
      if (auto d = descriptorAt(window, dataStart, window.size() - back)) return d;
  return std::nullopt;
}

std::optional<uint64_t> nextLocalHeader(ForwardWindow &window, uint64_t from) {
  std::optional<uint64_t> next = window.nextSignature(from);
  while (next && le32(window.at(*next, 4)) != kLocalSignature)
    next = window.nextSignature(*next + 1);
  return next;
}

// An entry found by the walk, and where its data starts.
struct FoundEntry {
  EntryInfo entry;
  uint64_t dataStart = 0;
};

// The local header at `position` as an entry; nullopt when it is not a sound one.
std::optional<FoundEntry> readFoundEntry(ForwardWindow &window, uint64_t position,
                                         DosTimeConverter &dosTime) {
  const uint8_t *fixed = window.at(position, kLocalHeaderSize);
  if (!fixed) return std::nullopt;
  const std::optional<LocalHeaderFields> fields = parseLocalHeaderFields(fixed);
  if (!fields || fields->nameLength == 0) return std::nullopt;
  FoundEntry header;
  EntryInfo &entry = header.entry;
  entry.flags = fields->flags;
  entry.storedMethod = entry.method = fields->method;
  entry.dosTime = fields->dosTime;
  entry.dosDate = fields->dosDate;
  entry.crc = fields->crc;
  SaturatedFields record{};
  record.compressedSize32 = fields->compressedSize32;
  record.size32 = fields->size32;
  const uint16_t nameLength = fields->nameLength;
  const uint16_t extraLength = fields->extraLength;
  const uint8_t *variable =
      window.at(position + kLocalHeaderSize, size_t{nameLength} + extraLength);
  if (!variable) return std::nullopt;
  entry.storedName.assign(reinterpret_cast<const char *>(variable), nameLength);
  const std::string extra(reinterpret_cast<const char *>(variable) + nameLength, extraLength);
  entry.compressedSize = record.compressedSize32;
  entry.size = record.size32;
  entry.localHeaderOffset = position;
  try {
    decodeNameTimeAndExtras(extra, record, dosTime, entry);
  } catch (const EngineError &) {
    return std::nullopt;  // sizes it promises in an extra field are missing
  }
  header.dataStart = position + kLocalHeaderSize + nameLength + extraLength;
  return header;
}

}  // namespace

bool startsWithLocalHeader(const ArchiveFile &file) {
  uint8_t start[4] = {};
  return file.readSome(0, start, sizeof start) == sizeof start && le32(start) == kLocalSignature;
}

RecoveredIndex recoverArchiveIndex(const ArchiveFile &file) {
  RecoveredIndex recovered;
  ForwardWindow window(file);
  DosTimeConverter dosTime;
  uint64_t position = 0;
  bool reachedDirectory = false;
  for (;;) {
    const uint8_t *signature = window.at(position, 4);
    if (!signature) break;
    const uint32_t kind = le32(signature);
    const bool directory =
        kind == kCentralSignature || kind == kEndSignature || kind == kZip64EndSignature;
    reachedDirectory = directory;
    std::optional<FoundEntry> header;
    if (!directory) header = readFoundEntry(window, position, dosTime);
    if (!header) {
      // Damage, or a directory another archive may follow (archives joined
      // end to end): go on at the next local header, if any.
      std::optional<uint64_t> next = nextLocalHeader(window, position + 1);
      if (!next) break;
      position = *next;
      continue;
    }
    EntryInfo &entry = header->entry;
    uint64_t next = 0;
    if (entry.hasDataDescriptor()) {
      // A header that states the sizes anyway is trusted when its
      // descriptor sits where they say.
      std::optional<Descriptor> d;
      if (entry.compressedSize != 0 && header->dataStart + entry.compressedSize <= file.size())
        d = descriptorAt(window, header->dataStart, header->dataStart + entry.compressedSize);
      if (!d) d = findDescriptor(window, header->dataStart);
      if (!d) {
        // Data that cannot be delimited is lost; the entries after it may not be.
        std::optional<uint64_t> after = nextLocalHeader(window, header->dataStart);
        if (!after) break;
        position = *after;
        continue;
      }
      entry.crc = d->crc;
      entry.compressedSize = d->compressedSize;
      entry.size = d->size;
      next = d->dataEnd + d->length;
    } else {
      if (entry.compressedSize > file.size() - header->dataStart) {
        position = entry.localHeaderOffset;
        break;
      }
      next = header->dataStart + entry.compressedSize;
    }
    entry.index = recovered.index.entries.size();
    recovered.index.entries.push_back(std::move(entry));
    position = next;
  }
  recovered.brokenAt = std::min(position, file.size());
  recovered.cutShort = !reachedDirectory;
  recovered.index.centralDirectoryStart = recovered.brokenAt;
  return recovered;
}

}  // namespace unzip32
