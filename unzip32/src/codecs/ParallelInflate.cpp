#include "ParallelInflate.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "LibraryDecoders.h"
#include "MarkerInflate.h"

namespace unzip32::codecs {

namespace {

using Segment = std::vector<uint8_t>;
using SegmentRef = std::shared_ptr<const Segment>;

// Output one chunk may hold before it stops at its next block end: data
// that expands more than this is decoded in more, shorter pieces.
size_t outputCapOf(size_t chunkSize) {
  return std::max<size_t>(chunkSize * 8, size_t{256} << 10);
}

// Chunks decoded again one after another before the rest goes through ISA-L.
constexpr unsigned kRedoneBeforeSingleStream = 3;

// Each chunk in flight holds its whole output until the one before it is
// taken. With few threads one more waiting keeps them busy (two threads:
// 2.2-2.4 s against 2.4-2.5 s); with four or more it only holds memory.
unsigned chunksInFlight(unsigned threads) {
  return threads >= 4 ? threads : threads + 1;
}

// The segments as one run of bytes, padded for MarkerInflate.
std::vector<uint8_t> joined(const std::vector<SegmentRef> &segments) {
  size_t size = 0;
  for (const SegmentRef &s : segments) size += s->size();
  std::vector<uint8_t> bytes;
  bytes.reserve(size + kInflatePadding);
  for (const SegmentRef &s : segments) bytes.insert(bytes.end(), s->begin(), s->end());
  bytes.resize(size + kInflatePadding, 0);
  return bytes;
}

StretchInput inputOf(const std::vector<uint8_t> &padded) {
  return {padded.data(), padded.size() - kInflatePadding};
}

// One chunk's trial: where its first block starts and what decodes from there.
struct Chunk {
  uint64_t index = 0;
  std::vector<SegmentRef> segments;  // its own and the next, as far as the input goes
  bool first = false;                // the stream's first chunk, decoded from its start
  // Results, written by the worker before `done`.
  std::optional<FoundStart> found;
  bool failed = false;  // out of memory
  bool done = false;
};

// A chunk taken into the stream, its markers being replaced on a worker.
struct Taken {
  InflatedStretch stretch;
  // The marked output as bytes, written over the markers' own storage.
  uint8_t *resolved = nullptr;
  size_t resolvedCount = 0;
  std::array<uint8_t, kInflateWindow> window;
  size_t windowLength = 0;
  size_t resolvedAt = 0;  // handed out so far
  size_t bytesAt = 0;
  bool done = false;  // `resolved` is complete

  size_t left() const { return (resolvedCount - resolvedAt) + (stretch.bytes.size() - bytesAt); }
};

class ParallelInflateDecoder final : public Decoder {
 public:
  ParallelInflateDecoder(unsigned threads, size_t chunkSize, ParallelInflateCounts *counts)
      : counts_(counts ? counts : &ownCounts_),
        chunkSize_(chunkSize),
        outputCap_(outputCapOf(chunkSize)),
        inFlight_(chunksInFlight(threads)) {
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
  }
  ~ParallelInflateDecoder() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread &t : workers_) t.join();
  }

  bool runsOnThreads() const override { return true; }
  DecodeStatus decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                      size_t &outLeft) override {
    for (;;) {
      handOut(out, outLeft);
      if (outLeft == 0 && !taken_.empty()) return DecodeStatus::More;
      if (taken_.empty()) {
        if (tail_) return decodeTail(in, inLeft, inputEnds, out, outLeft);
        if (finished_) return DecodeStatus::End;
      }
      if (!tail_ && !finished_) {
        takeInput(in, inLeft, inputEnds);
        dispatch();
        if (nextTake_ < dispatched_ ? trialDone() : beyondInput(nextTake_)) {
          if (!takeNext()) return DecodeStatus::NoMemory;
          continue;
        }
      }
      if (frontDone()) continue;
      // Nothing to hand out yet: input first while it can be taken, so the
      // workers have chunks, else wait for a worker.
      const bool waiting = !taken_.empty() || nextTake_ < dispatched_;
      if (inLeft == 0 && !inputEnded_ && (!waiting || !inputFull())) return DecodeStatus::More;
      if (!waiting) continue;  // more input taken
      waitForWorker();
    }
  }

 private:
  // ---- input ----

  uint64_t firstKept() const { return nextTake_ - taken_.size(); }

  bool inputFull() const {
    const bool lastFull = segments_.empty() || segments_.back()->size() == chunkSize_;
    return lastFull && firstSegment_ + segments_.size() >= firstKept() + inFlight_ + 2;
  }

  void takeInput(const uint8_t *&in, size_t &inLeft, bool inputEnds) {
    while (inLeft > 0) {
      if (segments_.empty() || segments_.back()->size() == chunkSize_) {
        if (inputFull()) break;
        auto segment = std::make_shared<Segment>();
        segment->reserve(chunkSize_);
        segments_.push_back(std::move(segment));
      }
      Segment &last = *segments_.back();
      const size_t take = std::min(inLeft, chunkSize_ - last.size());
      last.insert(last.end(), in, in + take);
      in += take, inLeft -= take;
      totalInput_ += take;
    }
    if (inLeft == 0 && inputEnds) inputEnded_ = true;
  }

  bool segmentComplete(uint64_t index) const {
    if (index < firstSegment_) return true;
    const uint64_t i = index - firstSegment_;
    if (i < segments_.size() && segments_[i]->size() == chunkSize_) return true;
    return inputEnded_;
  }
  bool beyondInput(uint64_t chunk) const {
    return inputEnded_ && chunk * chunkSize_ >= totalInput_;
  }
  // The held segments from `from` through `through`, as far as they go.
  std::vector<SegmentRef> segmentsOf(uint64_t from, uint64_t through) const {
    std::vector<SegmentRef> picked;
    for (uint64_t s = from; s <= through && s - firstSegment_ < segments_.size(); ++s)
      picked.push_back(segments_[s - firstSegment_]);
    return picked;
  }

  // ---- workers ----

  void dispatch() {
    while (dispatched_ < firstKept() + inFlight_ && !beyondInput(dispatched_) &&
           dispatched_ >= firstSegment_ && dispatched_ - firstSegment_ < segments_.size() &&
           segmentComplete(dispatched_) && segmentComplete(dispatched_ + 1)) {
      auto chunk = std::make_shared<Chunk>();
      chunk->index = dispatched_;
      chunk->first = dispatched_ == 0;
      chunk->segments = segmentsOf(dispatched_, dispatched_ + 1);
      {
        std::lock_guard lock(mutex_);
        trials_.push_back(chunk);
        queue_.push_back([this, chunk] {
          try {
            decodeTrial(*chunk);
          } catch (const std::bad_alloc &) {
            chunk->failed = true;
          }
          std::lock_guard done(mutex_);
          chunk->done = true;
        });
      }
      work_.notify_one();
      ++dispatched_;
    }
  }

  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job();
      done_.notify_all();
    }
  }

  void decodeTrial(Chunk &chunk) const {
    {
      std::lock_guard lock(mutex_);
      if (cancelled_) return;
    }
    const std::vector<uint8_t> bytes = joined(chunk.segments);
    chunk.segments.clear();
    const StretchInput input = inputOf(bytes);
    const uint64_t chunkBits = uint64_t{chunkSize_} * 8;
    if (chunk.first) {
      chunk.found = FoundStart{
          0, std::nullopt,
          inflateStretch(input, 0, chunkBits, outputCap_, nullptr, 0, true, spareStretch())};
      return;
    }
    chunk.found = findBlockStart(input, 0, chunkBits, chunkBits, outputCap_, spareStretch());
  }

  // Buffers of chunks handed out, used again: their pages stay mapped.
  InflatedStretch spareStretch() const {
    std::lock_guard lock(mutex_);
    if (spareStretches_.empty()) return {};
    InflatedStretch spare = std::move(spareStretches_.back());
    spareStretches_.pop_back();
    return spare;
  }
  void keepSpare(Taken &taken) {
    std::lock_guard lock(mutex_);
    if (spareStretches_.size() < inFlight_) spareStretches_.push_back(std::move(taken.stretch));
  }

  bool trialDone() {
    std::lock_guard lock(mutex_);
    return trials_.front()->done;
  }
  bool frontDone() {
    std::lock_guard lock(mutex_);
    return !taken_.empty() && taken_.front()->done;
  }
  void waitForWorker() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] {
      return (!taken_.empty() && taken_.front()->done) ||
             (!trials_.empty() && trials_.front()->done);
    });
  }

  // ---- taking chunks in order ----

  // Takes the next chunk into the stream: its trial when it starts where the
  // stream is, else a decode from there with the window known; after
  // anything else, ISA-L takes the rest. False when out of memory.
  bool takeNext() {
    const uint64_t chunkBits = uint64_t{chunkSize_} * 8;
    std::optional<InflatedStretch> stretch;
    uint64_t base = 0;  // the stretch's bits count from here
    if (nextTake_ < dispatched_) {
      std::shared_ptr<Chunk> chunk;
      {
        std::lock_guard lock(mutex_);
        chunk = std::move(trials_.front());
        trials_.pop_front();
      }
      if (chunk->failed) return false;
      base = chunk->index * chunkBits;
      if (chunk->found && position_ >= base && sameStart(*chunk->found, position_ - base)) {
        stretch = std::move(chunk->found->stretch);
        if (!chunk->first) ++counts_->trials;
        redoneInARow_ = 0;
      }
    }
    // Where the workers keep missing (fixed blocks, a stream that expands
    // past the cap), the single stream is faster than decoding again here.
    if (!stretch && ++redoneInARow_ > kRedoneBeforeSingleStream) {
      startTail();
      return true;
    }
    if (!stretch) {
      // Decode from where the stream is, through the next chunk's input, or
      // all input held when a block is longer than that.
      const uint64_t from = position_ / chunkBits;
      base = from * chunkBits;
      const uint64_t stop = (nextTake_ + 1) * chunkBits - base;
      for (const uint64_t through : {nextTake_ + 1, UINT64_MAX - 1}) {
        const std::vector<uint8_t> bytes = joined(segmentsOf(from, through));
        stretch = inflateStretch(inputOf(bytes), position_ - base, stop, outputCap_, windowData(),
                                 windowLength_, true, spareStretch());
        const bool blockTooLong =
            stretch->end == StretchEnd::OutOfInput && base + stretch->endBit == position_;
        if (!blockTooLong || firstSegment_ + segments_.size() <= nextTake_ + 2) break;
      }
      ++counts_->redone;
    }
    const uint64_t end = base + stretch->endBit;
    if (end == position_ || !take(std::move(*stretch))) {
      startTail();
      return true;
    }
    position_ = end;
    if (taken_.back()->stretch.end == StretchEnd::FinalBlock) {
      finished_ = true;
      cancelTrials();
    }
    ++nextTake_;
    // A stretch may run through whole chunks after its own: their trials
    // have nothing left to give.
    while (position_ >= (nextTake_ + 1) * chunkBits) {
      if (nextTake_ < dispatched_) {
        std::lock_guard lock(mutex_);
        trials_.pop_front();
      }
      ++nextTake_;
    }
    dispatched_ = std::max(dispatched_, nextTake_);
    // Input before the stream's position is not needed again.
    while (firstSegment_ < position_ / chunkBits && !segments_.empty()) {
      segments_.pop_front();
      ++firstSegment_;
    }
    return true;
  }

  const uint8_t *windowData() const { return window_.data() + kInflateWindow - windowLength_; }

  // Queues the stretch's output, its markers replaced on a worker, and moves
  // the window past it. False when a marker points before the stream's start.
  bool take(InflatedStretch stretch) {
    auto taken = std::make_shared<Taken>();
    taken->stretch = std::move(stretch);
    taken->bytesAt = taken->stretch.bytesStart;
    const size_t marked = taken->stretch.markedCount();
    uint16_t *markers = taken->stretch.marked.data() + taken->stretch.markedStart;
    taken->resolved = reinterpret_cast<uint8_t *>(markers);
    taken->resolvedCount = marked;
    // Within the stream's first 32 KiB a marker may point before its start:
    // checked here, before anything of the chunk is handed out.
    if (windowLength_ < kInflateWindow) {
      if (!resolveMarkers(markers, marked, windowData(), windowLength_, taken->resolved))
        return false;
      taken->done = true;
    }
    // The new window's bytes from the marked output are resolved here;
    // the rest of it on a worker.
    const size_t bytes = taken->stretch.byteCount();
    const size_t tail = std::min(marked, kInflateWindow - std::min(bytes, kInflateWindow));
    std::vector<uint8_t> tailBytes(tail);
    if (taken->done)
      std::copy(taken->resolved + marked - tail, taken->resolved + marked, tailBytes.begin());
    else
      resolveMarkers(markers + marked - tail, tail, windowData(), windowLength_, tailBytes.data());
    if (!taken->done) {
      std::copy(windowData(), windowData() + windowLength_,
                taken->window.data() + kInflateWindow - windowLength_);
      taken->windowLength = windowLength_;
    }
    updateWindow(tailBytes, taken->stretch.bytes.data() + taken->stretch.bytesStart, bytes);
    if (!taken->done) {
      std::lock_guard lock(mutex_);
      queue_.push_front([this, taken] {
        resolveMarkers(taken->stretch.marked.data() + taken->stretch.markedStart,
                       taken->resolvedCount,
                       taken->window.data() + kInflateWindow - taken->windowLength,
                       taken->windowLength, taken->resolved);
        std::lock_guard done(mutex_);
        taken->done = true;
      });
    }
    work_.notify_one();
    {
      std::lock_guard lock(mutex_);
      taken_.push_back(std::move(taken));
    }
    return true;
  }

  // The window becomes the last 32 KiB of itself, `resolvedTail` and `bytes`.
  void updateWindow(const std::vector<uint8_t> &resolvedTail, const uint8_t *bytes, size_t count) {
    std::array<uint8_t, kInflateWindow> next;
    size_t filled = 0;
    auto fromEnd = [&](const uint8_t *data, size_t size) {
      const size_t n = std::min(size, kInflateWindow - filled);
      if (n) std::memcpy(next.data() + kInflateWindow - filled - n, data + size - n, n);
      filled += n;
    };
    fromEnd(bytes, count);
    fromEnd(resolvedTail.data(), resolvedTail.size());
    fromEnd(windowData(), windowLength_);
    window_ = next;
    windowLength_ = filled;
  }

  // Hands out what the taken chunks hold, in order, as far as it is ready.
  void handOut(uint8_t *&out, size_t &outLeft) {
    for (;;) {
      std::shared_ptr<Taken> front;
      {
        std::lock_guard lock(mutex_);
        if (taken_.empty() || !taken_.front()->done) return;
        front = taken_.front();
      }
      auto give = [&](const uint8_t *data, size_t &at, size_t size) {
        const size_t n = std::min(size - at, outLeft);
        if (n) std::memcpy(out, data + at, n);
        out += n, outLeft -= n, at += n;
      };
      give(front->resolved, front->resolvedAt, front->resolvedCount);
      give(front->stretch.bytes.data(), front->bytesAt, front->stretch.bytes.size());
      if (front->left() > 0) return;
      keepSpare(*front);
      std::lock_guard lock(mutex_);
      taken_.pop_front();
    }
  }

  void cancelTrials() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }

  // ---- the rest through ISA-L ----

  void startTail() {
    cancelTrials();
    counts_->singleStreamTail = true;
    const uint64_t chunkBits = uint64_t{chunkSize_} * 8;
    const uint64_t from = position_ / chunkBits;
    std::vector<uint8_t> held = joined(segmentsOf(from, UINT64_MAX - 1));
    held.resize(held.size() - kInflatePadding);
    const size_t byte = static_cast<size_t>((position_ - from * chunkBits) / 8);
    const unsigned skip = static_cast<unsigned>(position_ % 8);
    // The byte the position is within: its bits after the position come first.
    uint8_t partial = 0;
    if (byte < held.size()) partial = static_cast<uint8_t>(held[byte] >> skip);
    tail_ = makeInflateDecoderWithin(windowData(), windowLength_, skip ? 8 - skip : 0, partial);
    const size_t first = std::min(held.size(), byte + (skip ? 1 : 0));
    tailInput_.assign(held.begin() + static_cast<ptrdiff_t>(first), held.end());
    segments_.clear();
  }

  DecodeStatus decodeTail(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                          size_t &outLeft) {
    // What was taken into the chunks first, then the caller's input.
    while (tailAt_ < tailInput_.size()) {
      const uint8_t *p = tailInput_.data() + tailAt_;
      size_t left = tailInput_.size() - tailAt_;
      const bool ends = inputEnded_ || (inputEnds && inLeft == 0);
      const DecodeStatus status = tail_->decode(p, left, ends, out, outLeft);
      tailAt_ = tailInput_.size() - left;
      if (status != DecodeStatus::More || outLeft == 0) return status;
    }
    return tail_->decode(in, inLeft, inputEnds, out, outLeft);
  }

  ParallelInflateCounts ownCounts_;
  ParallelInflateCounts *counts_;
  const size_t chunkSize_;
  const size_t outputCap_;
  const unsigned inFlight_;

  std::deque<std::shared_ptr<Segment>> segments_;
  uint64_t firstSegment_ = 0;
  uint64_t totalInput_ = 0;
  bool inputEnded_ = false;

  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  // Guarded by mutex_: the jobs, the flags, and the `done` of chunks and
  // taken chunks; the deques themselves change on the calling thread only.
  std::deque<std::function<void()>> queue_;
  std::deque<std::shared_ptr<Chunk>> trials_;  // dispatched, not yet taken
  std::deque<std::shared_ptr<Taken>> taken_;   // taken, not yet handed out
  mutable std::vector<InflatedStretch> spareStretches_;
  bool stopping_ = false;
  bool cancelled_ = false;  // trials are no longer needed
  std::vector<std::thread> workers_;
  uint64_t dispatched_ = 0;

  uint64_t nextTake_ = 0;
  unsigned redoneInARow_ = 0;
  uint64_t position_ = 0;  // the bit the stream's next block starts at
  std::array<uint8_t, kInflateWindow> window_{};
  size_t windowLength_ = 0;
  bool finished_ = false;

  std::unique_ptr<Decoder> tail_;
  std::vector<uint8_t> tailInput_;
  size_t tailAt_ = 0;
};

}  // namespace

bool inflatesInParallel(uint64_t compressedSize, unsigned threads) {
  constexpr uint64_t kSmallest = uint64_t{32} << 20;
  constexpr unsigned kFewestThreads = 3;
  return threads >= kFewestThreads && compressedSize >= kSmallest;
}

size_t parallelInflateChunk(unsigned threads) {
  return threads >= 4 ? size_t{1} << 20 : size_t{2} << 20;
}

uint64_t parallelInflateMemory(unsigned threads) {
  return parallelInflateMemory(threads, parallelInflateChunk(threads));
}

uint64_t parallelInflateMemory(unsigned threads, size_t chunkSize) {
  // Per chunk in flight: two chunks of input for its trial and the segment
  // it holds; its output at the cap, as markers (two bytes each) and then
  // as bytes; one more of each for the chunk handed out. Real data rarely
  // reaches the cap: text at 5:1 holds about half of this.
  const uint64_t perChunk =
      3 * uint64_t{chunkSize} + 3 * uint64_t{outputCapOf(chunkSize)} + 2 * kInflateWindow;
  return (chunksInFlight(threads) + 1) * perChunk;
}

std::unique_ptr<Decoder> makeParallelInflateDecoder(unsigned threads) {
  return makeParallelInflateDecoder(threads, parallelInflateChunk(threads));
}

std::unique_ptr<Decoder> makeParallelInflateDecoder(unsigned threads, size_t chunkSize,
                                                    ParallelInflateCounts *counts) {
  return std::make_unique<ParallelInflateDecoder>(std::max(1u, threads), chunkSize, counts);
}

}  // namespace unzip32::codecs
