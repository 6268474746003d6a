// Decoding one entry's data, found behind its local header, and checking
// its size and CRC-32 on the way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/ArchiveFile.h"
#include "archive/EntryInfo.h"
#include "decode/ByteSinks.h"
#include "decode/DecodeProgress.h"

namespace unzip32 {

// Whether the entry is small enough to be held in memory whole while it is
// decoded and written; larger ones stream.
bool fitsInMemory(const EntryInfo &entry);
// The most an entry that streams holds in buffers of its own while decoded.
size_t streamingBuffers();
// How much room to reserve for the entry's file before its bytes are seen:
// its declared size, but never more than its compressed data can plausibly
// become, so that a size that lies cannot fill the disk for the entries
// after it.
uint64_t reservableSize(const EntryInfo &entry);

// Hands the entry's bytes to `sink` and returns normally only when all of
// them arrived with the declared size and CRC. Raises UZ_BAD_DATA for
// damaged data or headers, UZ_UNSUPPORTED_METHOD (also for a dictionary
// beyond UZ_MAX_DICTIONARY) and UZ_NO_MEMORY. The sink
// never receives more than the declared size. With `progress` the decoded
// bytes are counted there, and a cancel stops the decoding between chunks
// (UZ_CANCELLED). A method that can decodes on up to `threads` threads.
void decodeEntry(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry,
                 ByteSink &sink, DecodeProgress *progress = nullptr, unsigned threads = 1);

// Decrypts and decodes an encrypted entry like decodeEntry. Returns false,
// with nothing handed to `sink`, when the password is wrong; a wrong
// password that passes the traditional check byte (1 in 256) shows as a
// CRC mismatch.
bool decodeEncryptedEntry(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry,
                          const char *password, ByteSink &sink, DecodeProgress *progress = nullptr);

// The memory the entry's decoder needs beyond its buffers, from the
// dictionary or window size its stream declares: what decoding it is
// charged while in flight, on up to `threads` threads. Zero for methods with
// small fixed needs.
uint64_t decoderMemory(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry,
                       unsigned threads = 1);

// Checks size and CRC of decoded bytes as they go past.
class CheckedSink final : public ByteSink {
 public:
  CheckedSink(const EntryInfo &entry, ByteSink &target, DecodeProgress *progress = nullptr)
      : entry_(entry), target_(target), progress_(progress) {}
  void reserve(uint64_t size) override { target_.reserve(size); }
  void write(const uint8_t *data, size_t length) override;
  // write() in two steps, which may run on two threads, one step at a time
  // on each: admit() counts `length` more bytes, raising when they go beyond
  // the declared size or decoding is to stop; pass() adds admitted bytes to
  // the CRC and hands them to the target.
  void admit(size_t length);
  void pass(const uint8_t *data, size_t length);
  // For bytes written to target() by the caller, each at its offset: admit()
  // counts them as they are written, and takeCrc() is handed the CRC-32 of
  // all of them once every one is.
  ByteSink &target() { return target_; }
  void takeCrc(uint32_t crc) { crc_ = crc; }
  // Raises UZ_BAD_DATA when the bytes seen differ from what was declared.
  void finish() const;

 private:
  const EntryInfo &entry_;
  ByteSink &target_;
  DecodeProgress *progress_;
  uint64_t written_ = 0;
  uint32_t crc_ = 0;
};

}  // namespace unzip32
