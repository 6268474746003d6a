#include "EntryData.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ByteReader.h"
#include "EngineError.h"
#include "EntryCipher.h"
#include "UnZip32.h"
#include "codecs/Decoder.h"
#include "codecs/Deflate64.h"
#include "codecs/Implode.h"
#include "codecs/LibraryDecoders.h"
#include "codecs/Shrink.h"

namespace unzip32 {

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kLocalHeaderSize = 30;
// Entries up to these sizes are decoded in one piece, in memory; larger ones stream.
constexpr uint64_t kWholeCompressedLimit = 4u << 20;
constexpr uint64_t kWholeSizeLimit = 8u << 20;
constexpr size_t kStreamChunk = 256u << 10;

enum Method : uint16_t {
  kStored = 0,
  kShrink = 1,
  kImplode = 6,
  kDeflate = 8,
  kDeflate64 = 9,
  kBzip2 = 12,
  kLzma = 14,
  kZstd = 93,
  kXz = 95,
};

[[noreturn]] void damaged(const std::string &reason) {
  throw EngineError(UZ_BAD_DATA, reason);
}

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor &threadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(
      libdeflate_alloc_decompressor());
  if (!d) throw EngineError(UZ_NO_MEMORY, "out of memory");
  return *d;
}

// Buffers kept per thread so small entries cost no allocations.
std::vector<uint8_t> &threadBuffer(int which) {
  thread_local std::vector<uint8_t> buffers[2];
  return buffers[which];
}

void shrinkIfHuge(std::vector<uint8_t> &buffer) {
  if (buffer.capacity() > kWholeSizeLimit) std::vector<uint8_t>().swap(buffer);
}

// Room for the local extra fields, read together with the header so that a
// small entry costs one read.
constexpr size_t kLocalExtraAllowance = 64;

struct LocalRecord {
  uint64_t offset;                // where the data starts in the file
  const uint8_t *data = nullptr;  // the data, when the same read brought it
};

// Reads and checks the local header; with `dataWanted` bytes the data is
// read along with it when it fits.
LocalRecord readLocalRecord(const ArchiveFile &file, uint64_t directoryStart,
                            const EntryInfo &entry, uint64_t dataWanted,
                            std::vector<uint8_t> &buffer) {
  if (entry.localHeaderOffset > directoryStart ||
      directoryStart - entry.localHeaderOffset < kLocalHeaderSize)
    damaged("the entry's local header lies outside the archive's data");
  uint64_t available = directoryStart - entry.localHeaderOffset;
  uint64_t want = kLocalHeaderSize + entry.rawName().size() + kLocalExtraAllowance + dataWanted;
  buffer.resize(static_cast<size_t>(std::min(want, available)));
  size_t got = file.readSome(entry.localHeaderOffset, buffer.data(), buffer.size());
  if (got < kLocalHeaderSize) damaged("the archive is truncated");
  const uint8_t *header = buffer.data();
  if (le32(header) != kLocalSignature) damaged("the entry's local header is missing");
  uint16_t flags = le16(header + 6);
  uint16_t method = le16(header + 8);
  uint16_t nameLength = le16(header + 26);
  uint16_t extraLength = le16(header + 28);
  if (method != entry.storedMethod || (flags & 1) != (entry.flags & 1))
    damaged("the entry's local header disagrees with the central directory");
  const std::string &storedName = entry.rawName();
  if (nameLength != storedName.size() || got < kLocalHeaderSize + nameLength ||
      storedName.compare(0, nameLength, reinterpret_cast<const char *>(header + kLocalHeaderSize),
                         nameLength) != 0)
    damaged("the entry's local name disagrees with the central directory");
  uint64_t dataStart = kLocalHeaderSize + nameLength + extraLength;
  if (dataStart > available || entry.compressedSize > available - dataStart)
    damaged("the entry's data runs into the central directory");
  LocalRecord record{entry.localHeaderOffset + dataStart};
  if (dataWanted > 0 && dataStart + dataWanted <= got) record.data = buffer.data() + dataStart;
  return record;
}

// What a stream's declared dictionary or window may add to a decoder's
// memory beyond the dictionary itself (probability tables, blocks).
constexpr uint64_t kDecoderOverhead = 16u << 20;

uint64_t streamMemoryNeed(uint16_t method, const uint8_t *head, size_t length) {
  switch (method) {
    case kLzma:
      return lzmaMemoryNeed(head, length);
    case kXz:
      return xzMemoryNeed(head, length);
    case kZstd:
      return zstdMemoryNeed(head, length);
    default:
      return 0;
  }
}

std::unique_ptr<Decoder> makeDecoder(const EntryInfo &entry, uint64_t memoryNeed) {
  std::unique_ptr<Decoder> decoder;
  switch (entry.method) {
    case kShrink:
      decoder = makeShrinkDecoder(entry.size);
      break;
    case kImplode:
      decoder = makeImplodeDecoder(entry.flags, entry.size);
      break;
    case kDeflate64:
      decoder = makeDeflate64Decoder();
      break;
    case kDeflate:
      return makeInflateDecoder();
    case kBzip2:
      return makeBzip2Decoder();
    case kLzma:
      return makeLzmaDecoder(entry.size, (entry.flags & 0x2) != 0, memoryNeed);
    case kZstd:
      return makeZstdDecoder(memoryNeed);
    case kXz:
      return makeXzDecoder(memoryNeed);
    default:
      throw EngineError(UZ_UNSUPPORTED_METHOD,
                        "compression method " + std::to_string(entry.method) + " is not supported");
  }
  if (!decoder) throw EngineError(UZ_NO_MEMORY, "out of memory");
  return decoder;
}

void decodeWhole(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry,
                 CheckedSink &sink) {
  std::vector<uint8_t> &input = threadBuffer(0);
  LocalRecord record = readLocalRecord(file, directoryStart, entry, entry.compressedSize, input);
  const uint8_t *data = record.data;
  if (!data) {
    input.resize(entry.compressedSize);
    file.readAt(record.offset, input.data(), input.size());
    data = input.data();
  }
  if (entry.method == kStored) {
    sink.write(data, entry.compressedSize);
    shrinkIfHuge(input);
    return;
  }
  std::vector<uint8_t> &output = threadBuffer(1);
  output.resize(entry.size);
  size_t made = 0;
  libdeflate_result rc = libdeflate_deflate_decompress(
      &threadDecompressor(), data, entry.compressedSize, output.data(), output.size(), &made);
  if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) damaged("the data is longer than its declared size");
  if (rc != LIBDEFLATE_SUCCESS) damaged("the compressed data is damaged");
  sink.write(output.data(), made);
  shrinkIfHuge(input);
  shrinkIfHuge(output);
}

// With a `cipher` the stored bytes are decrypted as they are read.
void decodeStreaming(const ArchiveFile &file, uint64_t dataOffset, const EntryInfo &entry,
                     CheckedSink &sink, EntryCipher *cipher = nullptr) {
  std::vector<uint8_t> input(kStreamChunk);
  std::vector<uint8_t> output(kStreamChunk);
  uint64_t offset = dataOffset;
  uint64_t remaining = entry.compressedSize;
  if (entry.method == kStored) {
    while (remaining > 0) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(remaining, input.size()));
      file.readAt(offset, input.data(), n);
      if (cipher) cipher->decrypt(input.data(), n);
      sink.write(input.data(), n);
      offset += n;
      remaining -= n;
    }
    return;
  }
  std::unique_ptr<Decoder> decoder;
  const uint8_t *in = input.data();
  size_t inLeft = 0;
  for (;;) {
    if (inLeft == 0 && remaining > 0) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(remaining, input.size()));
      file.readAt(offset, input.data(), n);
      if (cipher) cipher->decrypt(input.data(), n);
      offset += n;
      remaining -= n;
      in = input.data();
      inLeft = n;
    }
    if (!decoder) {
      uint64_t need = streamMemoryNeed(entry.method, in, inLeft);
      if (need > UZ_MAX_DICTIONARY + kDecoderOverhead)
        throw EngineError(UZ_UNSUPPORTED_METHOD,
                          "its dictionary needs " + std::to_string(need >> 20) +
                              " MiB of memory, beyond the " +
                              std::to_string(UZ_MAX_DICTIONARY >> 20) + " MiB this engine decodes");
      decoder = makeDecoder(entry, need);
    }
    uint8_t *out = output.data();
    size_t outLeft = output.size();
    size_t inBefore = inLeft;
    DecodeStatus status = decoder->decode(in, inLeft, remaining == 0, out, outLeft);
    size_t made = output.size() - outLeft;
    sink.write(output.data(), made);
    if (status == DecodeStatus::End) return;
    if (status == DecodeStatus::NoMemory) throw EngineError(UZ_NO_MEMORY, "out of memory");
    if (status == DecodeStatus::Damaged) damaged("the compressed data is damaged or truncated");
    // A decoder that neither consumes nor produces would spin forever.
    if (made == 0 && inLeft == inBefore && (inLeft > 0 || remaining == 0))
      damaged("the compressed data is damaged or truncated");
  }
}

}  // namespace

bool isMethodSupported(uint16_t method) {
  switch (method) {
    case kStored:
    case kShrink:
    case kImplode:
    case kDeflate:
    case kDeflate64:
    case kBzip2:
    case kLzma:
    case kZstd:
    case kXz:
      return true;
    default:
      return false;
  }
}

const char *methodName(uint16_t method) {
  switch (method) {
    case kStored:
      return "Stored";
    case kShrink:
      return "Shrunk";
    case kImplode:
      return "Imploded";
    case kDeflate:
      return "Deflated";
    case kDeflate64:
      return "Deflate64";
    case kBzip2:
      return "BZip2";
    case kLzma:
      return "LZMA";
    case kZstd:
      return "Zstandard";
    case kXz:
      return "XZ";
    default:
      return "Unknown";
  }
}

uint64_t reservableSize(const EntryInfo &entry) {
  // Real data rarely expands more than this; beyond it the file just grows.
  constexpr uint64_t kPlausibleRatio = 8;
  constexpr uint64_t kAlwaysReservable = 16u << 20;
  const uint64_t plausible = entry.compressedSize > UINT64_MAX / kPlausibleRatio
                                 ? UINT64_MAX
                                 : entry.compressedSize * kPlausibleRatio;
  return std::min(entry.size, std::max(plausible, kAlwaysReservable));
}

bool fitsInMemory(const EntryInfo &entry) {
  return entry.compressedSize <= kWholeCompressedLimit && entry.size <= kWholeSizeLimit;
}

void CheckedSink::write(const uint8_t *data, size_t length) {
  if (length > entry_.size - written_) damaged("the data is longer than its declared size");
  if (progress_) progress_->count(length);
  crc_ = libdeflate_crc32(crc_, data, length);
  written_ += length;
  target_.write(data, length);
}

void CheckedSink::finish() const {
  if (written_ != entry_.size) damaged("the data is shorter than its declared size");
  if (entry_.aesCrcChecked && crc_ != entry_.crc)
    damaged("the data is damaged: its CRC-32 does not match");
}

uint64_t decoderMemory(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry) {
  if (entry.method != kLzma && entry.method != kXz && entry.method != kZstd) return 0;
  const size_t length =
      static_cast<size_t>(std::min<uint64_t>(entry.compressedSize, kStreamHeadBytes));
  std::vector<uint8_t> buffer;
  try {
    LocalRecord record = readLocalRecord(file, directoryStart, entry, length, buffer);
    const uint8_t *head = record.data;
    std::vector<uint8_t> separate;
    if (!head) {
      separate.resize(length);
      file.readAt(record.offset, separate.data(), length);
      head = separate.data();
    }
    return std::min<uint64_t>(streamMemoryNeed(entry.method, head, length),
                              UZ_MAX_DICTIONARY + kDecoderOverhead);
  } catch (const EngineError &) {
    // A damaged header is reported by the entry's own decoding.
    return 0;
  }
}

uint64_t locateEntryData(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry) {
  std::vector<uint8_t> buffer;
  return readLocalRecord(file, directoryStart, entry, 0, buffer).offset;
}

void decodeEntry(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry,
                 ByteSink &target, CallProgress *progress) {
  if (!isMethodSupported(entry.method))
    throw EngineError(UZ_UNSUPPORTED_METHOD, std::string("compression method ") +
                                                 std::to_string(entry.method) + " (" +
                                                 methodName(entry.method) + ") is not supported");
  if (entry.method == kStored && entry.compressedSize != entry.size)
    damaged("a stored entry's sizes disagree");
  CheckedSink sink(entry, target, progress);
  if (entry.size == 0 && entry.compressedSize == 0) {
    // An empty file that some tools store with a compressing method and no
    // data at all: nothing to decode, only its header to check.
    locateEntryData(file, directoryStart, entry);
    sink.finish();
    return;
  }
  sink.reserve(reservableSize(entry));
  bool whole = (entry.method == kStored || entry.method == kDeflate) && fitsInMemory(entry);
  if (whole)
    decodeWhole(file, directoryStart, entry, sink);
  else
    decodeStreaming(file, locateEntryData(file, directoryStart, entry), entry, sink);
  sink.finish();
}

bool decodeEncryptedEntry(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry,
                          const char *password, ByteSink &target, CallProgress *progress) {
  if (!isMethodSupported(entry.method))
    throw EngineError(UZ_UNSUPPORTED_METHOD, std::string("compression method ") +
                                                 std::to_string(entry.method) + " (" +
                                                 methodName(entry.method) + ") is not supported");
  std::unique_ptr<EntryCipher> cipher = makeEntryCipher(entry);
  const size_t header = cipher->headerSize(), trailer = cipher->trailerSize();
  if (entry.compressedSize < header + trailer)
    damaged("the encrypted data is shorter than its encryption header");
  EntryInfo inner = entry;
  inner.compressedSize = entry.compressedSize - header - trailer;
  if (inner.method == kStored && inner.compressedSize != inner.size)
    damaged("a stored entry's sizes disagree");
  const uint64_t offset = locateEntryData(file, directoryStart, entry);
  std::vector<uint8_t> bytes(header);
  file.readAt(offset, bytes.data(), header);
  if (!cipher->open(bytes.data(), password)) return false;
  CheckedSink sink(inner, target, progress);
  sink.reserve(reservableSize(inner));
  if (inner.compressedSize > 0 || inner.size > 0)
    decodeStreaming(file, offset + header, inner, sink, cipher.get());
  bytes.resize(trailer);
  file.readAt(offset + header + inner.compressedSize, bytes.data(), trailer);
  if (!cipher->authentic(bytes.data()))
    damaged("the encrypted data is damaged: its authentication code does not match");
  sink.finish();
  return true;
}

}  // namespace unzip32
