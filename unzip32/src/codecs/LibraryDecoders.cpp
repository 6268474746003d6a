#include "LibraryDecoders.h"

#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
// For the frame header reader, exported by the shared library too.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "Bzip2Format.h"
#include "ParallelBzip2.h"

namespace unzip32::codecs {

namespace {

// The libraries count in unsigned int; feed them at most this much per step.
constexpr size_t kStep = UINT_MAX / 2;

// ISA-L's inflate streams about twice as fast as zlib's.
class InflateDecoder final : public Decoder {
 public:
  InflateDecoder() : state_(std::make_unique<inflate_state>()) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_DEFLATE;  // raw deflate; the CRC is checked by the caller
  }
  InflateDecoder(const uint8_t *window, size_t windowLength, unsigned bitCount, uint8_t bits)
      : InflateDecoder() {
    if (windowLength && isal_inflate_set_dict(state_.get(), const_cast<uint8_t *>(window),
                                              static_cast<uint32_t>(windowLength)) != COMP_OK)
      throw std::logic_error("ISA-L takes no window after its initialisation");
    // The bits a call leaves over for the next, as if a call had read them.
    state_->read_in = bits & ((1u << bitCount) - 1);
    state_->read_in_length = static_cast<int32_t>(bitCount);
  }

  DecodeStatus decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                      size_t &outLeft) override {
    inflate_state &s = *state_;
    for (;;) {
      s.next_in = const_cast<uint8_t *>(in);
      s.avail_in = static_cast<uint32_t>(std::min(inLeft, kStep));
      s.next_out = out;
      s.avail_out = static_cast<uint32_t>(std::min(outLeft, kStep));
      uint32_t inBefore = s.avail_in, outBefore = s.avail_out;
      int rc = isal_inflate(&s);
      size_t used = inBefore - s.avail_in, made = outBefore - s.avail_out;
      in += used, inLeft -= used, out += made, outLeft -= made;
      if (rc < 0) return DecodeStatus::Damaged;
      if (s.block_state == ISAL_BLOCK_FINISH) return DecodeStatus::End;
      if (used == 0 && made == 0) {
        if (inLeft == 0 && inputEnds && outLeft > 0) return DecodeStatus::Damaged;
        return DecodeStatus::More;
      }
      if (inLeft == 0 || outLeft == 0) return DecodeStatus::More;
    }
  }

 private:
  std::unique_ptr<inflate_state> state_;
};

// A stream may follow another, as `cat a.bz2 b.bz2` or a parallel encoder
// makes them; anything else after a stream is left unread.
class Bzip2Decoder final : public Decoder {
 public:
  Bzip2Decoder() { start(); }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&bz_); }

  DecodeStatus decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                      size_t &outLeft) override {
    for (;;) {
      if (between_) {
        const size_t take = std::min(kBzip2HeaderBytes - header_.size(), inLeft);
        header_.insert(header_.end(), in, in + take);
        in += take, inLeft -= take;
        if (header_.size() < kBzip2HeaderBytes)
          return inputEnds ? DecodeStatus::End : DecodeStatus::More;
        if (bzip2Level(header_.data()) == 0) return DecodeStatus::End;
        BZ2_bzDecompressEnd(&bz_);
        start();
        if (!feedHeader()) return DecodeStatus::Damaged;
      }
      bz_.next_in = const_cast<char *>(reinterpret_cast<const char *>(in));
      bz_.avail_in = static_cast<unsigned>(std::min(inLeft, kStep));
      bz_.next_out = reinterpret_cast<char *>(out);
      bz_.avail_out = static_cast<unsigned>(std::min(outLeft, kStep));
      unsigned inBefore = bz_.avail_in, outBefore = bz_.avail_out;
      int rc = BZ2_bzDecompress(&bz_);
      size_t used = inBefore - bz_.avail_in, made = outBefore - bz_.avail_out;
      in += used, inLeft -= used, out += made, outLeft -= made;
      if (rc == BZ_STREAM_END) {
        if (inLeft == 0 && inputEnds) return DecodeStatus::End;
        between_ = true;
        continue;
      }
      if (rc == BZ_MEM_ERROR) return DecodeStatus::NoMemory;
      if (rc != BZ_OK) return DecodeStatus::Damaged;
      if (used == 0 && made == 0) {
        if (inLeft == 0 && inputEnds && outLeft > 0) return DecodeStatus::Damaged;
        return DecodeStatus::More;
      }
      if (inLeft == 0 || outLeft == 0) return DecodeStatus::More;
    }
  }

 private:
  void start() {
    bz_ = bz_stream{};
    if (BZ2_bzDecompressInit(&bz_, 0, 0) != BZ_OK) throw std::bad_alloc();
  }

  // The next stream's header, read while looking for it, goes in first.
  bool feedHeader() {
    char scratch = 0;
    bz_.next_in = reinterpret_cast<char *>(header_.data());
    bz_.avail_in = static_cast<unsigned>(header_.size());
    bz_.next_out = &scratch;
    bz_.avail_out = 0;
    const int rc = BZ2_bzDecompress(&bz_);
    header_.clear();
    between_ = false;
    return rc == BZ_OK && bz_.avail_in == 0;
  }

  bz_stream bz_{};
  bool between_ = false;  // a stream ended; the next one's header is awaited
  std::vector<uint8_t> header_;
};

// Shared by the LZMA and xz decoders.
DecodeStatus runLzma(lzma_stream &s, const uint8_t *&in, size_t &inLeft, bool inputEnds,
                     uint8_t *&out, size_t &outLeft) {
  for (;;) {
    s.next_in = in;
    s.avail_in = inLeft;
    s.next_out = out;
    s.avail_out = outLeft;
    lzma_ret rc = lzma_code(&s, inputEnds ? LZMA_FINISH : LZMA_RUN);
    size_t used = inLeft - s.avail_in, made = outLeft - s.avail_out;
    in += used, inLeft -= used, out += made, outLeft -= made;
    if (rc == LZMA_STREAM_END) return DecodeStatus::End;
    if (rc == LZMA_MEM_ERROR) return DecodeStatus::NoMemory;
    if (rc != LZMA_OK) return DecodeStatus::Damaged;  // includes LZMA_MEMLIMIT_ERROR
    if (used == 0 && made == 0) {
      if (inLeft == 0 && inputEnds && outLeft > 0) return DecodeStatus::Damaged;
      return DecodeStatus::More;
    }
    if (inLeft == 0 || outLeft == 0) return DecodeStatus::More;
  }
}

uint64_t floorLimit(uint64_t memoryLimit) {
  return std::max(memoryLimit, kDecoderMemoryLimit);
}

class XzDecoder final : public Decoder {
 public:
  XzDecoder(uint64_t memoryLimit, unsigned threads) : threaded_(threads > 1) {
    if (!threaded_) {
      if (lzma_stream_decoder(&s_, floorLimit(memoryLimit), LZMA_CONCATENATED) != LZMA_OK)
        throw std::bad_alloc();
      return;
    }
    // Blocks without sizes in their headers decode on one thread; where the
    // threads would need more than their share, fewer run.
    lzma_mt options{};
    options.flags = LZMA_CONCATENATED;
    options.threads = threads;
    const uint64_t limit = floorLimit(memoryLimit) + kXzParallelMemoryPerThread * threads;
    options.memlimit_threading = limit;
    options.memlimit_stop = limit;
    if (lzma_stream_decoder_mt(&s_, &options) != LZMA_OK) throw std::bad_alloc();
  }
  ~XzDecoder() override { lzma_end(&s_); }
  DecodeStatus decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                      size_t &outLeft) override {
    return runLzma(s_, in, inLeft, inputEnds, out, outLeft);
  }
  bool runsOnThreads() const override { return threaded_; }

 private:
  const bool threaded_;
  lzma_stream s_ = LZMA_STREAM_INIT;
};

// Rewrites the zip form into the classic .lzma header (properties and the
// uncompressed size) that liblzma reads, then decodes as that format.
class LzmaDecoder final : public Decoder {
 public:
  LzmaDecoder(uint64_t uncompressedSize, uint64_t memoryLimit)
      : size_(uncompressedSize), memoryLimit_(floorLimit(memoryLimit)) {}
  ~LzmaDecoder() override {
    if (started_) lzma_end(&s_);
  }

  DecodeStatus decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                      size_t &outLeft) override {
    if (!started_) {
      size_t need = kZipHeader - header_.size();
      size_t take = std::min(need, inLeft);
      header_.append(reinterpret_cast<const char *>(in), take);
      in += take, inLeft -= take;
      if (header_.size() < kZipHeader)
        return inputEnds ? DecodeStatus::Damaged : DecodeStatus::More;
      if (!start()) return DecodeStatus::Damaged;
    }
    if (done_) return DecodeStatus::End;
    DecodeStatus status = runLzma(s_, in, inLeft, inputEnds, out, outLeft);
    if (status == DecodeStatus::End) done_ = true;
    return status;
  }

 private:
  // Version (2 bytes), properties size (2 bytes, always 5), properties.
  static constexpr size_t kZipHeader = 9;

  bool start() {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(header_[i]); };
    if (byte(2) != 5 || byte(3) != 0) return false;
    uint8_t alone[13];
    std::memcpy(alone, header_.data() + 4, 5);
    for (int i = 0; i < 8; ++i) alone[5 + i] = static_cast<uint8_t>(size_ >> (8 * i));
    if (lzma_alone_decoder(&s_, memoryLimit_) != LZMA_OK) throw std::bad_alloc();
    started_ = true;
    const uint8_t *p = alone;
    size_t left = sizeof alone;
    // liblzma takes no input without room for output, though the header
    // alone produces none.
    uint8_t scratch = 0;
    uint8_t *o = &scratch;
    size_t room = 1;
    DecodeStatus status = runLzma(s_, p, left, false, o, room);
    return status == DecodeStatus::More && left == 0 && room == 1;
  }

  uint64_t size_;
  uint64_t memoryLimit_;
  std::string header_;
  lzma_stream s_ = LZMA_STREAM_INIT;
  bool started_ = false;
  bool done_ = false;
};

class ZstdDecoder final : public Decoder {
 public:
  explicit ZstdDecoder(uint64_t memoryLimit) : d_(ZSTD_createDStream()) {
    if (!d_) throw std::bad_alloc();
    // The largest window that fits the limit; every frame of the stream is
    // held to it.
    int windowLog = 10;
    while (windowLog < ZSTD_WINDOWLOG_MAX && (2ull << windowLog) <= floorLimit(memoryLimit))
      ++windowLog;
    ZSTD_DCtx_setParameter(d_, ZSTD_d_windowLogMax, windowLog);
  }
  ~ZstdDecoder() override { ZSTD_freeDStream(d_); }

  DecodeStatus decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                      size_t &outLeft) override {
    for (;;) {
      ZSTD_inBuffer input{in, inLeft, 0};
      ZSTD_outBuffer output{out, outLeft, 0};
      size_t rc = ZSTD_decompressStream(d_, &output, &input);
      in += input.pos, inLeft -= input.pos, out += output.pos, outLeft -= output.pos;
      if (ZSTD_isError(rc)) {
        return ZSTD_getErrorCode(rc) == ZSTD_error_memory_allocation ? DecodeStatus::NoMemory
                                                                     : DecodeStatus::Damaged;
      }
      // A frame ended; several frames may follow one another.
      if (rc == 0 && inLeft == 0 && inputEnds) return DecodeStatus::End;
      if (input.pos == 0 && output.pos == 0) {
        if (inLeft == 0 && inputEnds) return rc == 0 ? DecodeStatus::End : DecodeStatus::Damaged;
        return DecodeStatus::More;
      }
      if (inLeft == 0 || outLeft == 0) return DecodeStatus::More;
    }
  }

 private:
  ZSTD_DStream *d_;
};

}  // namespace

std::unique_ptr<Decoder> makeInflateDecoder() {
  return std::make_unique<InflateDecoder>();
}
std::unique_ptr<Decoder> makeInflateDecoderWithin(const uint8_t *window, size_t windowLength,
                                                  unsigned bitCount, uint8_t bits) {
  return std::make_unique<InflateDecoder>(window, windowLength, bitCount, bits);
}
std::unique_ptr<Decoder> makeBzip2Decoder(uint64_t compressedSize, unsigned threads) {
  if (bzip2DecodesInParallel(compressedSize, threads)) return makeParallelBzip2Decoder(threads);
  return std::make_unique<Bzip2Decoder>();
}
std::unique_ptr<Decoder> makeLzmaDecoder(uint64_t uncompressedSize, bool hasEndMarker,
                                         uint64_t memoryLimit) {
  // The classic header's all-ones size means "ends with an end marker".
  return std::make_unique<LzmaDecoder>(hasEndMarker ? UINT64_MAX : uncompressedSize, memoryLimit);
}
std::unique_ptr<Decoder> makeXzDecoder(uint64_t memoryLimit, unsigned threads) {
  return std::make_unique<XzDecoder>(memoryLimit, threads);
}
std::unique_ptr<Decoder> makeZstdDecoder(uint64_t memoryLimit) {
  return std::make_unique<ZstdDecoder>(memoryLimit);
}

uint64_t lzmaMemoryNeed(const uint8_t *head, size_t length) {
  // Version (2 bytes), properties size (2 bytes, 5), properties.
  if (length < 9 || head[2] != 5 || head[3] != 0) return 0;
  lzma_filter filter{LZMA_FILTER_LZMA1, nullptr};
  if (lzma_properties_decode(&filter, nullptr, head + 4, 5) != LZMA_OK) return 0;
  lzma_filter filters[] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
  uint64_t need = lzma_raw_decoder_memusage(filters);
  free(filter.options);
  return need == UINT64_MAX ? 0 : need;
}

namespace {

// The first block header of the xz stream that starts with `head`, decoded
// into `block` with its filters in `filters`, whose options the caller frees
// (freeFilterOptions). False when the head is too short or malformed, or the
// stream has no block (a zero byte there starts the index).
bool readFirstBlockHeader(const uint8_t *head, size_t length, lzma_block &block,
                          lzma_filter (&filters)[LZMA_FILTERS_MAX + 1]) {
  lzma_stream_flags flags;
  if (length < LZMA_STREAM_HEADER_SIZE + 1 || lzma_stream_header_decode(&flags, head) != LZMA_OK)
    return false;
  const uint8_t *blockHeader = head + LZMA_STREAM_HEADER_SIZE;
  block = lzma_block{};
  block.version = 1;
  block.check = flags.check;
  block.filters = filters;
  block.header_size = lzma_block_header_size_decode(blockHeader[0]);
  if (blockHeader[0] == 0 || length - LZMA_STREAM_HEADER_SIZE < block.header_size) return false;
  return lzma_block_header_decode(&block, nullptr, blockHeader) == LZMA_OK;
}

void freeFilterOptions(lzma_filter *filters) {
  for (size_t i = 0; filters[i].id != LZMA_VLI_UNKNOWN; ++i) free(filters[i].options);
}

}  // namespace

uint64_t xzMemoryNeed(const uint8_t *head, size_t length) {
  lzma_block block;
  lzma_filter filters[LZMA_FILTERS_MAX + 1];
  // An empty stream needs nothing.
  if (!readFirstBlockHeader(head, length, block, filters)) return 0;
  const uint64_t need = lzma_raw_decoder_memusage(filters);
  freeFilterOptions(filters);
  return need == UINT64_MAX ? 0 : need;
}

uint64_t xzParallelMemory(const uint8_t *head, size_t length, unsigned threads) {
  lzma_block block;
  lzma_filter filters[LZMA_FILTERS_MAX + 1];
  if (!readFirstBlockHeader(head, length, block, filters)) return 0;
  freeFilterOptions(filters);
  const bool sized =
      block.compressed_size != LZMA_VLI_UNKNOWN && block.uncompressed_size != LZMA_VLI_UNKNOWN;
  return sized ? kXzParallelMemoryPerThread * threads : 0;
}

uint64_t zstdMemoryNeed(const uint8_t *head, size_t length) {
  size_t need = ZSTD_estimateDStreamSize_fromFrame(head, length);
  return ZSTD_isError(need) ? 0 : need;
}

}  // namespace unzip32::codecs
