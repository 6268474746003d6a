#include "DeflateChunks.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "LibraryDecoders.h"
#include "MarkerInflate.h"

namespace unzip32::codecs {

namespace {

// What a chunk's scan found: none when no block starts in it.
using ChunkScan = std::optional<FoundScan>;

// A chunk's compressed bytes and the next chunk's, as far as the stream
// goes, padded for MarkerInflate.
class ChunkInput {
 public:
  ChunkInput(const DeflateReader &read, uint64_t streamSize, size_t chunkSize)
      : read_(read), streamSize_(streamSize), chunkSize_(chunkSize) {}

  StretchInput of(uint64_t chunk) {
    const uint64_t from = chunk * chunkSize_;
    const size_t size = static_cast<size_t>(std::min<uint64_t>(streamSize_ - from, 2 * chunkSize_));
    bytes_.resize(size + kInflatePadding);
    read_(from, bytes_.data(), size);
    std::fill(bytes_.begin() + static_cast<ptrdiff_t>(size), bytes_.end(), 0);
    return {bytes_.data(), size};
  }

 private:
  const DeflateReader &read_;
  const uint64_t streamSize_;
  const size_t chunkSize_;
  std::vector<uint8_t> bytes_;
};

// Scans the chunks in order on worker threads, a bounded number ahead of
// the one the chain takes next, so the scans waiting hold little.
class ChunkScans {
 public:
  ChunkScans(const DeflateReader &read, uint64_t streamSize, size_t chunkSize, unsigned threads)
      : read_(read),
        streamSize_(streamSize),
        chunkSize_(chunkSize),
        chunks_((streamSize + chunkSize - 1) / chunkSize),
        ahead_(2 * threads) {
    for (unsigned i = 0; i < threads; ++i) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error &) {
        if (workers_.empty()) throw;
        break;  // the system's limit: the others scan
      }
    }
  }
  ~ChunkScans() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &t : workers_) t.join();
  }

  uint64_t chunks() const { return chunks_; }

  // Chunk `chunk`'s scan, once it is done; chunks are taken in order.
  // Raises what a worker's read raised.
  ChunkScan take(uint64_t chunk) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return error_ || (!scans_.empty() && scans_.front().done); });
    if (error_) std::rethrow_exception(error_);
    ChunkScan scan = std::move(scans_.front().scan);
    scans_.pop_front();
    taken_ = chunk + 1;
    wake_.notify_all();
    return scan;
  }

 private:
  struct Slot {
    ChunkScan scan;
    bool done = false;
  };

  void work() {
    ChunkInput input(read_, streamSize_, chunkSize_);
    GrowingBuffer<uint16_t> room;
    const uint64_t chunkBits = uint64_t{chunkSize_} * 8;
    for (;;) {
      uint64_t chunk;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] {
          return stopping_ || error_ || next_ >= chunks_ || next_ < taken_ + ahead_;
        });
        if (stopping_ || error_ || next_ >= chunks_) return;
        chunk = next_++;
        scans_.emplace_back();
      }
      ChunkScan scan;
      try {
        const StretchInput in = input.of(chunk);
        if (chunk == 0)
          scan = FoundScan{0, std::nullopt, scanStretch(in, 0, chunkBits, room)};
        else
          scan = findScannedStart(in, 0, chunkBits, chunkBits, room);
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = std::current_exception();
        done_.notify_all();
        return;
      }
      std::lock_guard lock(mutex_);
      Slot &slot = scans_[static_cast<size_t>(chunk - taken_)];
      slot.scan = std::move(scan);
      slot.done = true;
      done_.notify_all();
    }
  }

  const DeflateReader &read_;
  const uint64_t streamSize_;
  const size_t chunkSize_;
  const uint64_t chunks_;
  const uint64_t ahead_;

  std::mutex mutex_;
  std::condition_variable wake_;  // for the workers
  std::condition_variable done_;  // for the taker
  std::deque<Slot> scans_;        // chunks taken_ onwards, as handed out
  uint64_t next_ = 0;
  uint64_t taken_ = 0;
  bool stopping_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> workers_;
};

// The window after a stretch: the last 32 KiB of `window` and the
// stretch's last symbols, their markers replaced from `window`. None when a
// marker points before the stream's start.
std::optional<std::vector<uint8_t>> windowAfter(const std::vector<uint8_t> &window,
                                                const std::vector<uint16_t> &lastSymbols) {
  std::vector<uint8_t> joined(window);
  joined.resize(window.size() + lastSymbols.size());
  if (!resolveMarkers(lastSymbols.data(), lastSymbols.size(), window.data(), window.size(),
                      joined.data() + window.size()))
    return std::nullopt;
  const size_t keep = std::min(joined.size(), kInflateWindow);
  joined.erase(joined.begin(), joined.end() - static_cast<ptrdiff_t>(keep));
  return joined;
}

// Chunks scanned again one after another before the scan gives up: where
// the threads keep missing (fixed blocks, blocks longer than a chunk), the
// stream decoder is faster than scanning on one thread.
constexpr unsigned kRescannedBeforeGivingUp = 3;

// Runs a thread takes at a time: enough runs that the threads finish
// together, few enough that each run's start costs little.
uint64_t chunksPerRun(uint64_t chunks, unsigned threads) {
  return std::max<uint64_t>(1, chunks / (uint64_t{std::max(threads, 1u)} * 4));
}

}  // namespace

std::optional<DeflateLayout> readDeflateLayout(const DeflateReader &read, uint64_t streamSize,
                                               uint64_t outputSize, unsigned threads,
                                               const std::function<void()> &checkpoint,
                                               size_t chunkSize, DeflateScanCounts *counts) {
  DeflateScanCounts ownCounts;
  if (!counts) counts = &ownCounts;
  if (streamSize <= chunkSize) return std::nullopt;
  ChunkScans scans(read, streamSize, chunkSize, std::max(threads, 1u));
  const uint64_t chunkBits = uint64_t{chunkSize} * 8;
  const uint64_t perRun = chunksPerRun(scans.chunks(), threads);
  ChunkInput again(read, streamSize, chunkSize);
  GrowingBuffer<uint16_t> room;

  DeflateLayout layout;
  uint64_t position = 0;  // the bit the next block starts at
  uint64_t produced = 0;
  std::vector<uint8_t> window;
  uint64_t nextRunAt = 0;  // the chunk the next run starts in, or after
  unsigned rescannedInARow = 0;
  for (uint64_t chunk = 0; chunk < scans.chunks(); ++chunk) {
    checkpoint();
    ChunkScan scan = scans.take(chunk);
    ++counts->chunks;
    const uint64_t base = chunk * chunkBits;
    // A block that ran through this whole chunk: nothing starts in it.
    if (position >= base + chunkBits) continue;
    ScannedStretch stretch;
    if (scan && scan->storedByte) *scan->storedByte += base / 8;
    if (scan && sameStart(base + scan->bit, scan->storedByte, position)) {
      stretch = std::move(scan->stretch);
      rescannedInARow = 0;
    } else {
      // The scan started somewhere that is no block start, or found none:
      // scanned again from where the chain is.
      if (++rescannedInARow > kRescannedBeforeGivingUp) return std::nullopt;
      stretch = scanStretch(again.of(chunk), position - base, chunkBits, room);
      ++counts->rescanned;
    }
    if (stretch.end != StretchEnd::Stopped && stretch.end != StretchEnd::FinalBlock)
      return std::nullopt;
    if (chunk >= nextRunAt) {
      layout.runs.push_back({position, produced, 0, window});
      nextRunAt = chunk + perRun;
    }
    std::optional<std::vector<uint8_t>> after = windowAfter(window, stretch.lastWindow);
    if (!after) return std::nullopt;
    window = std::move(*after);
    produced += stretch.outputSize;
    position = base + stretch.endBit;
    if (produced > outputSize) return std::nullopt;
    if (stretch.end == StretchEnd::FinalBlock) {
      if (produced != outputSize) return std::nullopt;
      for (size_t i = 0; i < layout.runs.size(); ++i) {
        const uint64_t end =
            i + 1 < layout.runs.size() ? layout.runs[i + 1].outputOffset : outputSize;
        layout.runs[i].outputSize = end - layout.runs[i].outputOffset;
      }
      return layout;
    }
  }
  return std::nullopt;
}

DecodeStatus decodeDeflateRun(const DeflateRun &run, uint64_t streamSize, const DeflateReader &read,
                              const DeflatePut &put) {
  constexpr size_t kPiece = size_t{256} << 10;
  uint64_t at = run.startBit / 8;
  const unsigned skip = static_cast<unsigned>(run.startBit % 8);
  // The byte the run starts within: its bits from the start come first.
  uint8_t partial = 0;
  if (skip) {
    read(at++, &partial, 1);
    partial = static_cast<uint8_t>(partial >> skip);
  }
  const std::unique_ptr<Decoder> decoder =
      makeInflateDecoderWithin(run.window.data(), run.window.size(), skip ? 8 - skip : 0, partial);
  const auto input = std::make_unique_for_overwrite<uint8_t[]>(kPiece);
  const auto output = std::make_unique_for_overwrite<uint8_t[]>(kPiece);
  const uint8_t *in = input.get();
  size_t inLeft = 0;
  uint64_t handed = 0;
  while (handed < run.outputSize) {
    if (inLeft == 0 && at < streamSize) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, streamSize - at));
      read(at, input.get(), n);
      at += n;
      in = input.get();
      inLeft = n;
    }
    uint8_t *out = output.get();
    size_t outLeft = static_cast<size_t>(std::min<uint64_t>(kPiece, run.outputSize - handed));
    const size_t inBefore = inLeft;
    const DecodeStatus status = decoder->decode(in, inLeft, at >= streamSize, out, outLeft);
    const size_t made = static_cast<size_t>(out - output.get());
    if (made && !put(output.get(), made)) return DecodeStatus::More;
    handed += made;
    if (status == DecodeStatus::Damaged || status == DecodeStatus::NoMemory) return status;
    const bool stuck = made == 0 && inLeft == inBefore && (inLeft > 0 || at >= streamSize);
    if (handed < run.outputSize && (status == DecodeStatus::End || stuck))
      return DecodeStatus::Damaged;
  }
  return DecodeStatus::End;
}

}  // namespace unzip32::codecs
