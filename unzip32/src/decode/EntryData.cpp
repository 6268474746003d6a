#include "decode/EntryData.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "UnZip32.h"
#include "archive/LocalHeader.h"
#include "codecs/LibraryDecoders.h"
#include "common/ByteReader.h"
#include "common/Crc32.h"
#include "common/EngineError.h"
#include "decode/DeflateRuns.h"
#include "decode/EntryCipher.h"
#include "decode/Methods.h"
#include "decode/StoredRanges.h"
#include "decode/WriteBehind.h"
#include "decode/XzBlockRuns.h"

namespace unzip32 {

namespace {

// Entries up to these sizes are decoded in one piece, in memory; larger ones stream.
constexpr uint64_t kWholeCompressedLimit = 4u << 20;
constexpr uint64_t kWholeSizeLimit = 8u << 20;
constexpr size_t kStreamChunk = 256u << 10;
// A streamed entry beyond what is decoded in memory, decoded with threads to
// spare, is written on a thread of its own, in buffers of this size.
constexpr size_t kWriteBehindChunk = 1u << 20;

[[noreturn]] void badData(const std::string &reason) {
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

// What a stream's declared dictionary or window may add to a decoder's
// memory beyond the dictionary itself (probability tables, blocks).
constexpr uint64_t kDecoderOverhead = 16u << 20;

std::unique_ptr<codecs::Decoder> makeDecoder(const Method &method, const EntryInfo &entry,
                                             uint64_t memoryNeed, unsigned threads) {
  std::unique_ptr<codecs::Decoder> decoder = method.makeDecoder(entry, memoryNeed, threads);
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
  if (entry.method == kStoredMethod) {
    sink.write(data, entry.compressedSize);
    shrinkIfHuge(input);
    return;
  }
  std::vector<uint8_t> &output = threadBuffer(1);
  output.resize(entry.size);
  size_t made = 0;
  libdeflate_result rc = libdeflate_deflate_decompress(
      &threadDecompressor(), data, entry.compressedSize, output.data(), output.size(), &made);
  if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) badData("the data is longer than its declared size");
  if (rc != LIBDEFLATE_SUCCESS) badData("the compressed data is damaged");
  sink.write(output.data(), made);
  shrinkIfHuge(input);
  shrinkIfHuge(output);
}

// Where a decoded stream's bytes are put: a buffer the sink takes at once, or,
// with writing behind, one of two buffers checked and written on a thread of
// its own.
class StreamOutput {
 public:
  StreamOutput(CheckedSink &sink, bool writeBehind) : sink_(sink) {
    if (writeBehind) {
      try {
        behind_.emplace([&sink](const uint8_t *data, size_t length) { sink.pass(data, length); },
                        kWriteBehindChunk);
        return;
      } catch (const std::system_error &) {
        // No thread could start (the system's limit): the calling thread writes.
      }
    }
    buffer_.resize(kStreamChunk);
  }
  uint8_t *data() { return behind_ ? behind_->buffer() : buffer_.data(); }
  size_t size() const { return behind_ ? behind_->bufferSize() : buffer_.size(); }
  // Checks the first `length` bytes of data() and writes them, or has them
  // checked and written behind.
  void put(size_t length) {
    if (length == 0) return;
    if (!behind_) return sink_.write(buffer_.data(), length);
    sink_.admit(length);
    behind_->hand(length);
  }
  void finish() {
    if (behind_) behind_->finish();
  }

 private:
  CheckedSink &sink_;
  std::vector<uint8_t> buffer_;
  std::optional<WriteBehind> behind_;
};

// A large entry whose decoder runs on the calling thread alone is written
// behind when the entry may use more threads. Stored data has no decoder: a
// large entry is copied in runs on several threads instead (decodeEntry).
bool writesBehind(const EntryInfo &entry, const codecs::Decoder &decoder, unsigned threads) {
  return threads > 1 && entry.size > kWholeSizeLimit && !decoder.runsOnThreads();
}

// With a `cipher` the stored bytes are decrypted as they are read.
void decodeStreaming(const ArchiveFile &file, uint64_t dataOffset, const Method &method,
                     const EntryInfo &entry, CheckedSink &sink, unsigned threads,
                     EntryCipher *cipher = nullptr) {
  std::vector<uint8_t> input(kStreamChunk);
  uint64_t offset = dataOffset;
  uint64_t remaining = entry.compressedSize;
  if (!method.makeDecoder) {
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
  std::unique_ptr<codecs::Decoder> decoder;
  std::optional<StreamOutput> output;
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
      if (method.refusal) {
        const std::string reason = method.refusal(in, inLeft);
        if (!reason.empty()) throw EngineError(UZ_UNSUPPORTED_METHOD, reason);
      }
      uint64_t need = method.memoryNeed ? method.memoryNeed(in, inLeft) : 0;
      if (need > UZ_MAX_DICTIONARY + kDecoderOverhead)
        throw EngineError(UZ_UNSUPPORTED_METHOD,
                          "its dictionary needs " + std::to_string(need >> 20) +
                              " MiB of memory, beyond the " +
                              std::to_string(UZ_MAX_DICTIONARY >> 20) + " MiB this engine decodes");
      decoder = makeDecoder(method, entry, need, threads);
      output.emplace(sink, writesBehind(entry, *decoder, threads));
    }
    uint8_t *out = output->data();
    size_t outLeft = output->size();
    size_t inBefore = inLeft;
    codecs::DecodeStatus status = decoder->decode(in, inLeft, remaining == 0, out, outLeft);
    size_t made = output->size() - outLeft;
    output->put(made);
    if (status == codecs::DecodeStatus::End) return output->finish();
    if (status == codecs::DecodeStatus::NoMemory) throw EngineError(UZ_NO_MEMORY, "out of memory");
    if (status == codecs::DecodeStatus::Damaged)
      badData("the compressed data is damaged or truncated");
    // A decoder that neither consumes nor produces would spin forever.
    if (made == 0 && inLeft == inBefore && (inLeft > 0 || remaining == 0))
      badData("the compressed data is damaged or truncated");
  }
}

// Decodes the entry whose data is at `dataOffset`: a large stored entry in
// runs on several threads, a large xz entry block by block where its index
// allows, a large deflate entry in runs where its scan allows, anything
// else as one stream.
void decodeLocated(const ArchiveFile &file, uint64_t dataOffset, const Method &method,
                   const EntryInfo &entry, CheckedSink &sink, unsigned threads) {
  ByteSink &target = sink.target();
  if (!method.makeDecoder && copiesInRanges(entry.size, target, threads))
    return copyInRanges(file, dataOffset, entry.size, sink, threads);
  if (triesXzBlockRuns(entry, target, threads) &&
      decodeXzBlockRuns(file, dataOffset, entry, sink, threads))
    return;
  if (triesDeflateRuns(entry, target, threads) &&
      decodeDeflateRuns(file, dataOffset, entry, sink, threads))
    return;
  decodeStreaming(file, dataOffset, method, entry, sink, threads);
}

}  // namespace

uint64_t reservableSize(const EntryInfo &entry) {
  // Real data rarely expands more than this; beyond it the file just grows.
  constexpr uint64_t kPlausibleRatio = 8;
  constexpr uint64_t kAlwaysReservable = 16u << 20;
  const uint64_t plausible = entry.compressedSize > UINT64_MAX / kPlausibleRatio
                                 ? UINT64_MAX
                                 : entry.compressedSize * kPlausibleRatio;
  return std::min(entry.size, std::max(plausible, kAlwaysReservable));
}

size_t streamingBuffers() {
  // Its input, and its output in two buffers when written behind.
  return kStreamChunk + 2 * std::max(kStreamChunk, kWriteBehindChunk);
}

bool fitsInMemory(const EntryInfo &entry) {
  return entry.compressedSize <= kWholeCompressedLimit && entry.size <= kWholeSizeLimit;
}

void CheckedSink::write(const uint8_t *data, size_t length) {
  admit(length);
  pass(data, length);
}

void CheckedSink::admit(size_t length) {
  if (length > entry_.size - written_) badData("the data is longer than its declared size");
  if (progress_) progress_->count(length);
  written_ += length;
}

void CheckedSink::pass(const uint8_t *data, size_t length) {
  crc_ = crc32Extend(crc_, data, length);
  target_.write(data, length);
}

void CheckedSink::finish() const {
  if (written_ != entry_.size) badData("the data is shorter than its declared size");
  if (entry_.aesCrcChecked && crc_ != entry_.crc)
    badData("the data is damaged: its CRC-32 does not match");
}

uint64_t decoderMemory(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry,
                       unsigned threads) {
  const Method *method = findMethod(entry.method);
  if (!method) return 0;
  const bool parallel = threads > 1 && method->parallelMemory;
  // A method with no memory need of its own reads no head: most entries
  // are deflate, and their headers are read once, when they are decoded.
  if (!method->memoryNeed) return parallel ? method->parallelMemory(entry, threads, nullptr, 0) : 0;
  const size_t length =
      static_cast<size_t>(std::min<uint64_t>(entry.compressedSize, codecs::kStreamHeadBytes));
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
    return std::min<uint64_t>(method->memoryNeed(head, length),
                              UZ_MAX_DICTIONARY + kDecoderOverhead) +
           (parallel ? method->parallelMemory(entry, threads, head, length) : 0);
  } catch (const EngineError &) {
    // A damaged header is reported by the entry's own decoding.
    return 0;
  }
}

void decodeEntry(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry,
                 ByteSink &target, DecodeProgress *progress, unsigned threads) {
  const Method &method = supportedMethod(entry.method);
  if (entry.method == kStoredMethod && entry.compressedSize != entry.size)
    badData("a stored entry's sizes disagree");
  CheckedSink sink(entry, target, progress);
  if (entry.size == 0 && entry.compressedSize == 0) {
    // An empty file that some tools store with a compressing method and no
    // data at all: nothing to decode, only its header to check.
    locateEntryData(file, directoryStart, entry);
    sink.finish();
    return;
  }
  sink.reserve(reservableSize(entry));
  if (method.decodedWhole && fitsInMemory(entry))
    decodeWhole(file, directoryStart, entry, sink);
  else
    decodeLocated(file, locateEntryData(file, directoryStart, entry), method, entry, sink, threads);
  sink.finish();
}

bool decodeEncryptedEntry(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry,
                          const char *password, ByteSink &target, DecodeProgress *progress) {
  const Method &method = supportedMethod(entry.method);
  std::unique_ptr<EntryCipher> cipher = makeEntryCipher(entry);
  const size_t header = cipher->headerSize(), trailer = cipher->trailerSize();
  if (entry.compressedSize < header + trailer)
    badData("the encrypted data is shorter than its encryption header");
  EntryInfo inner = entry;
  inner.compressedSize = entry.compressedSize - header - trailer;
  if (inner.method == kStoredMethod && inner.compressedSize != inner.size)
    badData("a stored entry's sizes disagree");
  const uint64_t offset = locateEntryData(file, directoryStart, entry);
  std::vector<uint8_t> bytes(header);
  file.readAt(offset, bytes.data(), header);
  if (!cipher->open(bytes.data(), password)) return false;
  CheckedSink sink(inner, target, progress);
  sink.reserve(reservableSize(inner));
  if (inner.compressedSize > 0 || inner.size > 0)
    decodeStreaming(file, offset + header, method, inner, sink, 1, cipher.get());
  bytes.resize(trailer);
  file.readAt(offset + header + inner.compressedSize, bytes.data(), trailer);
  if (!cipher->authentic(bytes.data()))
    badData("the encrypted data is damaged: its authentication code does not match");
  sink.finish();
  return true;
}

}  // namespace unzip32
