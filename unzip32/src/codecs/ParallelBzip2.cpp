#include "ParallelBzip2.h"

#include <bzlib.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "Bzip2Format.h"

namespace unzip32::codecs {

namespace {

constexpr uint64_t kMagicMask = (uint64_t{1} << kMagicBits) - 1;
// Decoded output moves from the threads to the caller in chunks of this size.
constexpr size_t kChunk = 1u << 20;
// Chunks not yet written, beyond the two the block being written may add.
constexpr size_t kOutputBudget = 32u << 20;
// Input is scanned for magics in slices of this size.
constexpr size_t kSlice = 64u << 10;
// A block holds at most level x 100,000 symbols of at most 20 bits each,
// after its tables; a piece longer than that is no block.
constexpr uint64_t maxBlockBits(int level) {
  return uint64_t(level) * 100000 * 20 + (uint64_t{1} << 20);
}
constexpr size_t kMaxBlockBytes = maxBlockBits(9) / 8 + 1;
// libbz2's tables for a level-9 block (four bytes a byte of block) and its state.
constexpr size_t kTablesBytes = 4 * 900000 + (64u << 10);
// Blocks cut out ahead of the one being written, beyond one per thread.
constexpr size_t kPiecesAhead = 2;
// The libraries count in unsigned int.
constexpr size_t kStep = UINT_MAX / 2;

size_t piecesHeld(unsigned threads) {
  return threads + kPiecesAhead;
}

// The scanned input held from the block being written on: the pieces ahead
// and the one whose end is not found yet.
size_t windowLimit(unsigned threads) {
  return (piecesHeld(threads) + 1) * kMaxBlockBytes;
}

// What the window's buffer may reach: a slice beyond the limit, and as much
// again of bytes written already (Window::dropBefore).
size_t windowCapacity(unsigned threads) {
  return 2 * (windowLimit(threads) + 2 * kSlice);
}

uint64_t memoryOn(unsigned threads) {
  const uint64_t pieces = uint64_t(piecesHeld(threads)) * kMaxBlockBytes;
  const uint64_t output = kOutputBudget + 2 * kChunk;
  return pieces + windowCapacity(threads) + output + uint64_t(threads) * kTablesBytes;
}

uint64_t roundUpToByte(uint64_t bit) {
  return (bit + 7) & ~uint64_t{7};
}

// `count` (at most 32) bits from bit `bit` of `bytes`, the first one highest.
uint32_t readBits(const uint8_t *bytes, uint64_t bit, unsigned count) {
  const unsigned skip = bit % 8;
  const unsigned span = (skip + count + 7) / 8;
  uint64_t value = 0;
  for (unsigned i = 0; i < span; ++i) value = value << 8 | bytes[bit / 8 + i];
  value >>= span * 8 - skip - count;
  return static_cast<uint32_t>(value & ((uint64_t{1} << count) - 1));
}

// The stream libbz2 decodes one block of another stream from: the header of
// `level`, the block's `bits` from bit `bit` of `bytes` moved to a byte
// boundary, the end magic and the block's CRC as the combined CRC.
std::vector<uint8_t> oneBlockStream(const uint8_t *bytes, uint64_t bit, uint64_t bits, int level,
                                    uint32_t blockCrc) {
  std::vector<uint8_t> out;
  out.reserve(kBzip2HeaderBytes + bits / 8 + 12);
  out.insert(out.end(), {'B', 'Z', 'h', static_cast<uint8_t>('0' + level)});
  const uint8_t *from = bytes + bit / 8;
  const unsigned shift = bit % 8;
  const size_t whole = bits / 8;
  if (shift == 0) {
    out.insert(out.end(), from, from + whole);
  } else {
    for (size_t i = 0; i < whole; ++i)
      out.push_back(static_cast<uint8_t>(from[i] << shift | from[i + 1] >> (8 - shift)));
  }
  uint64_t pending = 0;
  unsigned held = 0;
  auto put = [&](uint32_t value, unsigned count) {
    pending = pending << count | value;
    held += count;
    while (held >= 8) {
      out.push_back(static_cast<uint8_t>(pending >> (held - 8)));
      held -= 8;
    }
  };
  const unsigned tail = bits % 8;
  if (tail > 0) put(readBits(bytes, bit + whole * 8, tail), tail);
  put(static_cast<uint32_t>(kEndMagic >> 24), 24);
  put(static_cast<uint32_t>(kEndMagic & 0xffffff), 24);
  put(blockCrc, kCrcBits);
  if (held > 0) out.push_back(static_cast<uint8_t>(pending << (8 - held)));
  return out;
}

// For each byte, the shifts s at which a magic ending s bits into the
// next byte has that byte as its second-lowest whole byte: only then is the
// full 48 bits worth comparing.
struct MagicFilter {
  uint8_t shifts[256] = {};
  constexpr MagicFilter() {
    for (unsigned s = 0; s < 8; ++s) {
      shifts[(kBlockMagic >> (8 - s)) & 0xff] |= static_cast<uint8_t>(1u << s);
      shifts[(kEndMagic >> (8 - s)) & 0xff] |= static_cast<uint8_t>(1u << s);
    }
  }
};
constexpr MagicFilter kMagicFilter;

// The input kept from the decoder's position on: the calling thread's only.
class Window {
 public:
  explicit Window(size_t capacity) { bytes_.reserve(capacity); }
  void append(const uint8_t *data, size_t length) {
    bytes_.insert(bytes_.end(), data, data + length);
  }
  uint64_t endBit() const { return (base_ + bytes_.size()) * 8; }
  bool holds(uint64_t fromBit, uint64_t toBit) const {
    return fromBit >= base_ * 8 && toBit <= endBit();
  }
  // Bytes and bits are counted from the entry's first byte.
  const uint8_t *at(uint64_t byte) const { return bytes_.data() + (byte - base_); }
  uint32_t bits(uint64_t bit, unsigned count) const {
    return readBits(at(bit / 8), bit % 8, count);
  }
  size_t heldFrom(uint64_t bit) const { return static_cast<size_t>((endBit() - bit) / 8); }
  void dropBefore(uint64_t bit) {
    const size_t drop = static_cast<size_t>(std::min<uint64_t>(bit / 8 - base_, bytes_.size()));
    // Moving the rest costs less than the bytes dropped.
    if (drop < kSlice || drop < bytes_.size() / 2) return;
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(drop));
    base_ += drop;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t base_ = 0;  // the entry's byte at bytes_[0]
};

// libbz2's allocations for one thread, kept from block to block: its tables
// are the same size for every block of a stream, and allocating them anew
// for each block leaves each thread's allocator holding freed copies.
class ReusedAllocations {
 public:
  ReusedAllocations() = default;
  ReusedAllocations(const ReusedAllocations &) = delete;
  ReusedAllocations &operator=(const ReusedAllocations &) = delete;

  void attachTo(bz_stream &bz) {
    bz.bzalloc = [](void *self, int count, int size) {
      return static_cast<ReusedAllocations *>(self)->allocate(size_t(count) * size_t(size));
    };
    bz.bzfree = [](void *self, void *block) {
      static_cast<ReusedAllocations *>(self)->release(block);
    };
    bz.opaque = this;
  }

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    bool inUse = false;
  };

  void *allocate(size_t size) {
    for (Block &block : blocks_) {
      if (!block.inUse && block.size == size) {
        block.inUse = true;
        return block.data.get();
      }
    }
    // Sizes change only with a stream's level: drop what no longer fits.
    std::erase_if(blocks_, [](const Block &block) { return !block.inUse; });
    auto data = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
    if (!data) return nullptr;
    void *p = data.get();
    blocks_.push_back({std::move(data), size, true});
    return p;
  }
  void release(void *p) {
    for (Block &block : blocks_)
      if (block.data.get() == p) block.inUse = false;
  }

  std::vector<Block> blocks_;
};

struct Chunk {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

enum class PieceState { Queued, Running, Done, Failed, NoMemory, NotBlock };

// The bits from one magic to the next: a block, when the first magic is
// the block magic and the next one is not a chance pattern inside it.
struct Piece {
  uint64_t begin = 0, end = 0;
  bool block = false;
  int level = 0;                // of the header its stream got
  uint32_t crc = 0;             // the block's, as stored
  std::vector<uint8_t> stream;  // the one-block stream; the thread takes it
  // Under the decoder's mutex:
  PieceState state = PieceState::Queued;
  bool cancelled = false;
  std::deque<Chunk> chunks;  // decoded, not yet written
};

enum class Step { Progress, NeedInput, Wait, End, Damaged, NoMemory };

class ParallelBzip2Decoder final : public Decoder {
 public:
  explicit ParallelBzip2Decoder(unsigned threads)
      : threads_(std::clamp(threads, 1u, kBzip2MaxThreads)) {
    workers_.reserve(threads_);
    spare_.reserve(kOutputBudget / kChunk + 4);
    try {
      for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { work(); });
    } catch (...) {
      stopWorkers();
      throw;
    }
  }
  ~ParallelBzip2Decoder() override {
    stopWorkers();
    if (local_) BZ2_bzDecompressEnd(&local_->bz);
  }

  bool runsOnThreads() const override { return true; }
  DecodeStatus decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                      size_t &outLeft) override {
    if (final_ != DecodeStatus::More) return final_;
    for (;;) {
      const Step step = advance(out, outLeft);
      if (step == Step::End) return final_ = DecodeStatus::End;
      if (step == Step::Damaged) return final_ = DecodeStatus::Damaged;
      if (step == Step::NoMemory) return final_ = DecodeStatus::NoMemory;
      if (outLeft == 0) return DecodeStatus::More;
      if (accept(in, inLeft, inputEnds)) continue;
      if (step == Step::NeedInput) {
        if (inLeft == 0 && !inputEnds) return DecodeStatus::More;
        // Input is left but the window is full: the block is too long.
        return final_ = DecodeStatus::Damaged;
      }
      if (inLeft == 0 && !inputEnds && pieces_.size() < piecesHeld(threads_))
        return DecodeStatus::More;  // more input keeps the threads busy meanwhile
      waitForThreads();
    }
  }

 private:
  enum class Stage { Header, Blocks };

  // A block decoded on the calling thread: one whose first try failed
  // (a chance magic inside it cut it short) or whose stream's level the
  // scan guessed wrong.
  struct Local {
    bz_stream bz{};
    std::vector<uint8_t> stream;
    uint64_t end = 0;
    uint32_t crc = 0;
  };

  // ---- the threads ----

  void work() {
    ReusedAllocations allocations;
    std::unique_lock lock(mutex_);
    for (;;) {
      std::shared_ptr<Piece> piece;
      workCv_.wait(lock, [&] { return stop_ || (piece = firstQueued()) != nullptr; });
      if (stop_) return;
      piece->state = PieceState::Running;
      std::vector<uint8_t> stream = std::move(piece->stream);
      lock.unlock();
      PieceState result;
      try {
        result = decodePiece(*piece, stream, allocations);
      } catch (const std::bad_alloc &) {
        result = PieceState::NoMemory;
      }
      stream = {};
      lock.lock();
      piece->state = result;
      if (result != PieceState::Done) dropChunks(*piece);
      ++events_;
      readyCv_.notify_one();
    }
  }

  std::shared_ptr<Piece> firstQueued() const {
    for (const auto &piece : pieces_)
      if (piece->state == PieceState::Queued && !piece->cancelled) return piece;
    return nullptr;
  }

  PieceState decodePiece(Piece &piece, std::vector<uint8_t> &stream,
                         ReusedAllocations &allocations) {
    bz_stream bz{};
    allocations.attachTo(bz);
    const int init = BZ2_bzDecompressInit(&bz, 0, 0);
    if (init == BZ_MEM_ERROR) return PieceState::NoMemory;
    if (init != BZ_OK) return PieceState::Failed;
    bz.next_in = reinterpret_cast<char *>(stream.data());
    bz.avail_in = static_cast<unsigned>(stream.size());
    Chunk chunk;
    PieceState result = PieceState::Failed;
    for (;;) {
      if (!chunk.data && !takeChunk(piece, chunk)) break;  // cancelled
      bz.next_out = reinterpret_cast<char *>(chunk.data.get() + chunk.size);
      bz.avail_out = static_cast<unsigned>(kChunk - chunk.size);
      const unsigned inBefore = bz.avail_in, outBefore = bz.avail_out;
      const int rc = BZ2_bzDecompress(&bz);
      chunk.size = kChunk - bz.avail_out;
      if (rc == BZ_MEM_ERROR) {
        result = PieceState::NoMemory;
        break;
      }
      const bool ended = rc == BZ_STREAM_END;
      const bool stalled = bz.avail_out == outBefore && bz.avail_in == inBefore;
      // Out of input short of the end: the piece is cut short.
      if (!ended && (rc != BZ_OK || stalled || (bz.avail_in == 0 && bz.avail_out > 0))) break;
      if (ended || chunk.size == kChunk) {
        if (!deliver(piece, chunk)) break;
      }
      if (ended) {
        result = PieceState::Done;
        break;
      }
    }
    if (chunk.data) giveBack(std::move(chunk));
    BZ2_bzDecompressEnd(&bz);
    return result;
  }

  // Waits until the output budget has room for another chunk, or `piece` is
  // the next to be written and holds less than two; false when cancelled.
  bool takeChunk(Piece &piece, Chunk &chunk) {
    std::unique_lock lock(mutex_);
    workCv_.wait(lock, [&] {
      return stop_ || piece.cancelled || outputHeld_ + kChunk <= kOutputBudget ||
             (!local_ && !pieces_.empty() && pieces_.front().get() == &piece &&
              piece.chunks.size() < 2);
    });
    if (stop_ || piece.cancelled) return false;
    outputHeld_ += kChunk;
    if (!spare_.empty()) {
      chunk.data = std::move(spare_.back());
      spare_.pop_back();
    } else {
      lock.unlock();
      chunk.data = std::make_unique_for_overwrite<uint8_t[]>(kChunk);
    }
    chunk.size = 0;
    return true;
  }

  bool deliver(Piece &piece, Chunk &chunk) {
    std::lock_guard lock(mutex_);
    if (stop_ || piece.cancelled) return false;
    if (chunk.size == 0) return true;  // kept for the next call's output
    piece.chunks.push_back(std::move(chunk));
    chunk = {};
    ++events_;
    readyCv_.notify_one();
    return true;
  }

  void giveBack(Chunk &&chunk) {
    std::lock_guard lock(mutex_);
    releaseLocked(std::move(chunk));
  }

  void releaseLocked(Chunk &&chunk) {
    outputHeld_ -= kChunk;
    if (spare_.size() < spare_.capacity()) spare_.push_back(std::move(chunk.data));
    workCv_.notify_all();
  }

  void dropChunks(Piece &piece) {
    while (!piece.chunks.empty()) {
      releaseLocked(std::move(piece.chunks.front()));
      piece.chunks.pop_front();
    }
  }

  void stopWorkers() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    workCv_.notify_all();
    for (std::thread &worker : workers_) worker.join();
    workers_.clear();
  }

  void waitForThreads() {
    std::unique_lock lock(mutex_);
    readyCv_.wait(lock, [&] { return events_ != eventsSeen_; });
    eventsSeen_ = events_;
  }

  // ---- the scan, on the calling thread ----

  // Takes a slice of input when the pieces and the window have room; true
  // when it took some, or learned that no more will come.
  bool accept(const uint8_t *&in, size_t &inLeft, bool inputEnds) {
    if (inLeft == 0) {
      if (!inputEnds || inputEnded_) return false;
      inputEnded_ = true;
      return true;
    }
    if (pieces_.size() >= piecesHeld(threads_) ||
        window_.heldFrom(std::min(pos_, window_.endBit())) >= windowLimit(threads_))
      return false;
    const size_t n = std::min(inLeft, kSlice);
    const uint64_t first = window_.endBit() / 8;
    window_.append(in, n);
    in += n, inLeft -= n;
    for (size_t i = 0; i < n; ++i) scanByte(first + i);
    if (inLeft == 0 && inputEnds) inputEnded_ = true;
    return true;
  }

  void scanByte(uint64_t index) {
    const uint8_t byte = *window_.at(index);
    scanned_ = scanned_ << 8 | byte;
    unsigned shifts = kMagicFilter.shifts[(scanned_ >> 8) & 0xff];
    // Highest shift first: the earliest start.
    while (shifts != 0) {
      const unsigned s = 31 - static_cast<unsigned>(__builtin_clz(shifts));
      shifts &= ~(1u << s);
      const uint64_t value = (scanned_ >> s) & kMagicMask;
      const uint64_t endBit = (index + 1) * 8 - s;
      if ((value == kBlockMagic || value == kEndMagic) && endBit >= kMagicBits)
        foundMagic(endBit - kMagicBits, value == kBlockMagic);
    }
  }

  void foundMagic(uint64_t bit, bool block) {
    if (open_) addPiece(open_->bit, bit, open_->block);
    open_ = Magic{bit, block};
    if (!block) headerAt_ = roundUpToByte(bit + kMagicBits + kCrcBits);
  }

  void addPiece(uint64_t begin, uint64_t end, bool block) {
    if (begin < pos_) return;  // before the block being written: never used
    auto piece = std::make_shared<Piece>();
    piece->begin = begin;
    piece->end = end;
    piece->block = block;
    if (begin == headerAt_ + 32 && window_.holds(headerAt_, begin)) {
      if (const int level = bzip2Level(window_.at(headerAt_ / 8))) guessLevel_ = level;
    }
    piece->level = guessLevel_;
    // The magic, the CRC and the smallest header a block has.
    constexpr uint64_t kShortestBlock = kMagicBits + kCrcBits + 1 + 24 + 16 + 16 + 3 + 15;
    if (!block) {
      piece->state = PieceState::NotBlock;
    } else if (end - begin < kShortestBlock || end - begin > maxBlockBits(piece->level)) {
      piece->state = PieceState::Failed;
    } else {
      piece->crc = window_.bits(begin + kMagicBits, kCrcBits);
      piece->stream =
          oneBlockStream(window_.at(begin / 8), begin % 8, end - begin, piece->level, piece->crc);
    }
    {
      std::lock_guard lock(mutex_);
      pieces_.push_back(piece);
    }
    workCv_.notify_all();
  }

  // ---- writing the output in order, on the calling thread ----

  // Moves on until the output is full (Progress) or it cannot.
  Step advance(uint8_t *&out, size_t &outLeft) {
    for (;;) {
      if (outLeft == 0) return Step::Progress;
      const Step step = next(out, outLeft);
      if (step != Step::Progress) return step;
    }
  }

  // One move: some output written, a block or stream finished, or why none.
  Step next(uint8_t *&out, size_t &outLeft) {
    if (local_) return decodeLocal(out, outLeft);
    if (stage_ == Stage::Header) return readHeader();
    dropPiecesBefore(pos_);
    if (retryFrom_) return retry(*retryFrom_);
    if (current_.data) return writeCurrent(out, outLeft);
    if (pieces_.empty()) {
      if (open_ && open_->bit == pos_) {
        if (!open_->block) return endStream();
        return inputEnded_ ? Step::Damaged : Step::NeedInput;  // a block is followed by a magic
      }
      // A magic at pos_ would have been found by now.
      if ((open_ && open_->bit > pos_) || window_.endBit() >= pos_ + kMagicBits || inputEnded_)
        return Step::Damaged;
      return Step::NeedInput;
    }
    Piece &front = *pieces_.front();
    if (front.begin != pos_) return Step::Damaged;  // no magic where one belongs
    if (!front.block) return endStream();
    if (front.level != level_) {
      const uint64_t end = front.end;
      popFront();
      return startLocal(end);
    }
    std::unique_lock lock(mutex_);
    if (!front.chunks.empty()) {
      current_ = std::move(front.chunks.front());
      front.chunks.pop_front();
      currentAt_ = 0;
      lock.unlock();
      return writeCurrent(out, outLeft);
    }
    switch (front.state) {
      case PieceState::Queued:
      case PieceState::Running:
        return Step::Wait;
      case PieceState::NoMemory:
        return Step::NoMemory;
      case PieceState::Done:
        lock.unlock();
        combined_ = combineBlockCrc(combined_, front.crc);
        pos_ = front.end;
        written_ = false;
        popFront();
        window_.dropBefore(pos_);
        return Step::Progress;
      default:
        lock.unlock();
        retryFrom_ = front.end;
        popFront();
        return Step::Progress;
    }
  }

  Step writeCurrent(uint8_t *&out, size_t &outLeft) {
    const size_t n = std::min(outLeft, current_.size - currentAt_);
    std::memcpy(out, current_.data.get() + currentAt_, n);
    out += n, outLeft -= n, currentAt_ += n;
    written_ = true;
    if (currentAt_ == current_.size) {
      std::lock_guard lock(mutex_);
      releaseLocked(std::move(current_));
      current_ = {};
    }
    return Step::Progress;
  }

  Step readHeader() {
    if (window_.endBit() < pos_ + 8 * kBzip2HeaderBytes) {
      // After a stream, anything too short for a header is left unread.
      if (inputEnded_) return firstStream_ ? Step::Damaged : Step::End;
      return Step::NeedInput;
    }
    const int level = bzip2Level(window_.at(pos_ / 8));
    if (level == 0) return firstStream_ ? Step::Damaged : Step::End;
    level_ = level;
    combined_ = 0;
    pos_ += 8 * kBzip2HeaderBytes;
    stage_ = Stage::Blocks;
    return Step::Progress;
  }

  Step endStream() {
    if (window_.endBit() < pos_ + kMagicBits + kCrcBits)
      return inputEnded_ ? Step::Damaged : Step::NeedInput;
    if (window_.bits(pos_ + kMagicBits, kCrcBits) != combined_) return Step::Damaged;
    pos_ = roundUpToByte(pos_ + kMagicBits + kCrcBits);
    stage_ = Stage::Header;
    firstStream_ = false;
    dropPiecesBefore(pos_);
    window_.dropBefore(pos_);
    return Step::Progress;
  }

  // The block at pos_ did not end at `end`: tries it up to the magic after.
  Step retry(uint64_t end) {
    if (written_) return Step::Damaged;  // its output is out already
    if (pieces_.empty()) return inputEnded_ ? Step::Damaged : Step::NeedInput;
    if (pieces_.front()->begin != end) return Step::Damaged;
    const uint64_t next = pieces_.front()->end;
    popFront();
    retryFrom_.reset();
    if (next - pos_ > maxBlockBits(level_)) return Step::Damaged;
    return startLocal(next);
  }

  Step startLocal(uint64_t end) {
    auto local = std::make_unique<Local>();
    local->end = end;
    local->crc = window_.bits(pos_ + kMagicBits, kCrcBits);
    local->stream = oneBlockStream(window_.at(pos_ / 8), pos_ % 8, end - pos_, level_, local->crc);
    const int init = BZ2_bzDecompressInit(&local->bz, 0, 0);
    if (init != BZ_OK) return init == BZ_MEM_ERROR ? Step::NoMemory : Step::Damaged;
    local->bz.next_in = reinterpret_cast<char *>(local->stream.data());
    local->bz.avail_in = static_cast<unsigned>(local->stream.size());
    std::lock_guard lock(mutex_);
    local_ = std::move(local);
    return Step::Progress;
  }

  Step decodeLocal(uint8_t *&out, size_t &outLeft) {
    bz_stream &bz = local_->bz;
    bz.next_out = reinterpret_cast<char *>(out);
    bz.avail_out = static_cast<unsigned>(std::min(outLeft, kStep));
    const unsigned before = bz.avail_out, inBefore = bz.avail_in;
    const int rc = BZ2_bzDecompress(&bz);
    const size_t made = before - bz.avail_out;
    out += made, outLeft -= made;
    if (made > 0) written_ = true;
    if (rc == BZ_MEM_ERROR) return Step::NoMemory;
    const bool ended = rc == BZ_STREAM_END;
    const bool stalled = made == 0 && bz.avail_in == inBefore;
    const bool failed =
        !ended && (rc != BZ_OK || stalled || (bz.avail_in == 0 && bz.avail_out > 0));
    if (!ended && !failed) return Step::Progress;
    const uint64_t end = local_->end;
    const uint32_t crc = local_->crc;
    endLocal();
    if (failed) {
      retryFrom_ = end;
      return Step::Progress;
    }
    combined_ = combineBlockCrc(combined_, crc);
    pos_ = end;
    written_ = false;
    window_.dropBefore(pos_);
    return Step::Progress;
  }

  void endLocal() {
    BZ2_bzDecompressEnd(&local_->bz);
    {
      std::lock_guard lock(mutex_);
      local_.reset();
    }
    workCv_.notify_all();
  }

  void popFront() {
    {
      std::lock_guard lock(mutex_);
      Piece &front = *pieces_.front();
      front.cancelled = true;
      dropChunks(front);
      pieces_.pop_front();
    }
    workCv_.notify_all();
  }

  void dropPiecesBefore(uint64_t bit) {
    while (!pieces_.empty() && pieces_.front()->begin < bit) popFront();
  }

  const unsigned threads_;
  std::vector<std::thread> workers_;

  std::mutex mutex_;
  std::condition_variable workCv_;   // the threads wait here for pieces and room
  std::condition_variable readyCv_;  // the calling thread waits here for output
  // Appended and removed by the calling thread only, under the mutex; read
  // by the threads under it and by the calling thread without.
  std::deque<std::shared_ptr<Piece>> pieces_;
  std::unique_ptr<Local> local_;  // likewise
  // Chunks written, kept for the threads to fill again: the output budget
  // bounds how many there are, and freeing them here would leave each
  // thread's allocator holding pages of its own.
  std::vector<std::unique_ptr<uint8_t[]>> spare_;
  size_t outputHeld_ = 0;  // bytes of chunks taken and not given back
  uint64_t events_ = 0;    // chunks delivered and pieces finished
  bool stop_ = false;

  // The calling thread's.
  struct Magic {
    uint64_t bit;
    bool block;
  };
  Window window_{windowCapacity(threads_)};
  uint64_t scanned_ = 0;       // the last eight bytes scanned
  std::optional<Magic> open_;  // the last magic found, whose piece has no end yet
  uint64_t headerAt_ = 0;      // where the next stream's header may be
  int guessLevel_ = 9;         // the level the next pieces get
  bool inputEnded_ = false;
  uint64_t eventsSeen_ = 0;

  Stage stage_ = Stage::Header;
  uint64_t pos_ = 0;  // the stream header, or the magic of the block next written
  int level_ = 0;
  uint32_t combined_ = 0;  // of the stream's blocks so far
  bool firstStream_ = true;
  bool written_ = false;  // some output of the block at pos_ is out
  std::optional<uint64_t> retryFrom_;
  Chunk current_;  // the chunk being written
  size_t currentAt_ = 0;
  DecodeStatus final_ = DecodeStatus::More;
};

}  // namespace

bool bzip2DecodesInParallel(uint64_t compressedSize, unsigned threads) {
  return threads > 1 && compressedSize >= kBzip2ParallelFrom;
}

uint64_t bzip2ParallelMemoryLimit() {
  return memoryOn(kBzip2MaxThreads);
}

uint64_t bzip2ParallelMemory(const uint8_t *, size_t, uint64_t compressedSize) {
  return compressedSize >= kBzip2ParallelFrom ? bzip2ParallelMemoryLimit() : 0;
}

std::unique_ptr<Decoder> makeParallelBzip2Decoder(unsigned threads) {
  return std::make_unique<ParallelBzip2Decoder>(threads);
}

}  // namespace unzip32::codecs
