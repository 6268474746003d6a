#include "ParallelInflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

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

unsigned chunksInFlight(unsigned threads) {
  return threads + 1;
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

// Raw deflate through zlib from any bit with a known window: the decoder of
// last resort.
class ZlibTail {
 public:
  ZlibTail(const uint8_t *window, size_t windowLength, unsigned skipBits, uint8_t partialByte) {
    if (inflateInit2(&z_, -15) != Z_OK) throw std::bad_alloc();
    if (windowLength) inflateSetDictionary(&z_, window, static_cast<uInt>(windowLength));
    if (skipBits) inflatePrime(&z_, static_cast<int>(8 - skipBits), partialByte >> skipBits);
  }
  ~ZlibTail() { inflateEnd(&z_); }
  ZlibTail(const ZlibTail &) = delete;
  ZlibTail &operator=(const ZlibTail &) = delete;

  DecodeStatus decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                      size_t &outLeft) {
    constexpr size_t kStep = UINT_MAX / 2;
    for (;;) {
      z_.next_in = const_cast<uint8_t *>(in);
      z_.avail_in = static_cast<uInt>(std::min(inLeft, kStep));
      z_.next_out = out;
      z_.avail_out = static_cast<uInt>(std::min(outLeft, kStep));
      const uInt inBefore = z_.avail_in, outBefore = z_.avail_out;
      const int rc = inflate(&z_, Z_NO_FLUSH);
      const size_t used = inBefore - z_.avail_in, made = outBefore - z_.avail_out;
      in += used, inLeft -= used, out += made, outLeft -= made;
      if (rc == Z_STREAM_END) return DecodeStatus::End;
      if (rc == Z_MEM_ERROR) return DecodeStatus::NoMemory;
      if (rc != Z_OK && rc != Z_BUF_ERROR) return DecodeStatus::Damaged;
      if (used == 0 && made == 0) {
        if (inLeft == 0 && inputEnds && outLeft > 0) return DecodeStatus::Damaged;
        return DecodeStatus::More;
      }
      if (inLeft == 0 || outLeft == 0) return DecodeStatus::More;
    }
  }

 private:
  z_stream z_{};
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
  ~ParallelInflateDecoder() override { stopWorkers(); }

  DecodeStatus decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                      size_t &outLeft) override {
    if (tail_) return decodeTail(in, inLeft, inputEnds, out, outLeft);
    for (;;) {
      handOut(out, outLeft);
      if (pendingLeft() > 0) return DecodeStatus::More;
      if (finished_) return DecodeStatus::End;
      takeInput(in, inLeft, inputEnds);
      dispatch();
      // Input first while it can be taken, so the workers have chunks.
      if (nextEmit_ < dispatched_ && !nextDone() && inLeft == 0 && !inputEnded_ && !inputFull())
        return DecodeStatus::More;
      if (nextEmit_ < dispatched_ || beyondInput(nextEmit_)) {
        std::optional<DecodeStatus> stop = emitNext(in, inLeft, inputEnds, out, outLeft);
        if (stop) return *stop;
        continue;
      }
      // The next chunk waits for input.
      if (inLeft == 0) return DecodeStatus::More;
    }
  }

 private:
  // ---- input ----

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

  bool inputFull() const {
    const bool lastFull = segments_.empty() || segments_.back()->size() == chunkSize_;
    return lastFull && firstSegment_ + segments_.size() >= nextEmit_ + inFlight_ + 2;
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
    while (dispatched_ < nextEmit_ + inFlight_ && !beyondInput(dispatched_) &&
           segmentComplete(dispatched_) && segmentComplete(dispatched_ + 1) &&
           (dispatched_ - firstSegment_ < segments_.size())) {
      auto chunk = std::make_shared<Chunk>();
      chunk->index = dispatched_;
      chunk->first = dispatched_ == 0;
      chunk->segments = segmentsOf(dispatched_, dispatched_ + 1);
      {
        std::lock_guard lock(mutex_);
        queue_.push_back(chunk);
        chunks_.push_back(chunk);
      }
      work_.notify_one();
      ++dispatched_;
    }
  }

  void work() {
    for (;;) {
      std::shared_ptr<Chunk> chunk;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        chunk = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        decodeTrial(*chunk);
      } catch (const std::bad_alloc &) {
        chunk->failed = true;
      }
      {
        std::lock_guard lock(mutex_);
        chunk->done = true;
      }
      done_.notify_all();
    }
  }

  void decodeTrial(Chunk &chunk) const {
    // The segments are dropped once joined.
    const std::vector<uint8_t> bytes = joined(chunk.segments);
    chunk.segments.clear();
    const StretchInput input = inputOf(bytes);
    const uint64_t chunkBits = uint64_t{chunkSize_} * 8;
    if (chunk.first) {
      chunk.found = FoundStart{0, std::nullopt,
                               inflateStretch(input, 0, chunkBits, outputCap_, nullptr, 0, true)};
      return;
    }
    chunk.found = findBlockStart(input, 0, chunkBits, chunkBits, outputCap_);
  }

  void stopWorkers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread &t : workers_) t.join();
    workers_.clear();
  }

  bool nextDone() {
    std::lock_guard lock(mutex_);
    return !chunks_.empty() && chunks_.front()->done;
  }

  std::shared_ptr<Chunk> waitFor(uint64_t index) {
    std::unique_lock lock(mutex_);
    while (!chunks_.empty() && chunks_.front()->index < index) chunks_.pop_front();
    std::shared_ptr<Chunk> chunk = chunks_.front();
    done_.wait(lock, [&] { return chunk->done; });
    chunks_.pop_front();
    return chunk;
  }

  // ---- output in order ----

  // Takes the next chunk: its trial when it starts where the stream is,
  // else a decode from there with the window known. Returns a status when
  // the call must return one.
  std::optional<DecodeStatus> emitNext(const uint8_t *&in, size_t &inLeft, bool inputEnds,
                                       uint8_t *&out, size_t &outLeft) {
    const uint64_t chunkBits = uint64_t{chunkSize_} * 8;
    std::optional<InflatedStretch> stretch;
    uint64_t base = 0;  // the stretch's bits count from here
    if (nextEmit_ < dispatched_) {
      std::shared_ptr<Chunk> chunk = waitFor(nextEmit_);
      if (chunk->failed) return DecodeStatus::NoMemory;
      base = chunk->index * chunkBits;
      if (chunk->found && position_ >= base && sameStart(*chunk->found, position_ - base)) {
        stretch = std::move(chunk->found->stretch);
        if (!chunk->first) ++counts_->trials;
      }
    }
    if (!stretch) {
      // Decode from where the stream is, through the next chunk's input, or
      // all input held when a block is longer than that.
      const uint64_t from = position_ / chunkBits;
      base = from * chunkBits;
      const uint64_t stop = (nextEmit_ + 1) * chunkBits - base;
      for (const uint64_t through : {nextEmit_ + 1, UINT64_MAX - 1}) {
        const std::vector<uint8_t> bytes = joined(segmentsOf(from, through));
        stretch =
            inflateStretch(inputOf(bytes), position_ - base, stop, outputCap_,
                           window_.data() + kInflateWindow - windowLength_, windowLength_, true);
        const bool blockTooLong =
            stretch->end == StretchEnd::OutOfInput && base + stretch->endBit == position_;
        if (!blockTooLong || firstSegment_ + segments_.size() <= nextEmit_ + 2) break;
      }
      ++counts_->redone;
    }
    const uint64_t end = base + stretch->endBit;
    const bool progress = end > position_;
    if (!progress || !accept(*stretch)) return startTail(in, inLeft, inputEnds, out, outLeft);
    position_ = end;
    if (stretch->end == StretchEnd::FinalBlock) {
      finished_ = true;
      stopWorkers();
    }
    ++nextEmit_;
    dispatched_ = std::max(dispatched_, nextEmit_);
    // Chunks past the stream's position are not needed again, nor their input.
    while (firstSegment_ < position_ / chunkBits && !segments_.empty()) {
      segments_.pop_front();
      ++firstSegment_;
    }
    return std::nullopt;
  }

  // Replaces the stretch's markers and queues its output; false when a
  // marker points before the stream's start.
  bool accept(InflatedStretch &stretch) {
    resolved_.resize(stretch.markedCount());
    if (!resolveMarkers(stretch.marked.data() + stretch.markedStart, stretch.markedCount(),
                        window_.data() + kInflateWindow - windowLength_, windowLength_,
                        resolved_.data()))
      return false;
    current_ = std::move(stretch);
    resolvedAt_ = 0;
    bytesAt_ = current_.bytesStart;
    updateWindow();
    return true;
  }

  // The window becomes the last 32 KiB of itself and the queued output.
  void updateWindow() {
    std::array<uint8_t, kInflateWindow> next;
    size_t filled = 0;
    auto fromEnd = [&](const uint8_t *data, size_t size) {
      const size_t take = std::min(size, kInflateWindow - filled);
      std::memcpy(next.data() + kInflateWindow - filled - take, data + size - take, take);
      filled += take;
    };
    fromEnd(current_.bytes.data() + current_.bytesStart, current_.byteCount());
    fromEnd(resolved_.data(), resolved_.size());
    fromEnd(window_.data() + kInflateWindow - windowLength_, windowLength_);
    window_ = next;
    windowLength_ = filled;
  }

  size_t pendingLeft() const {
    return (resolved_.size() - resolvedAt_) + (current_.bytes.size() - bytesAt_);
  }

  void handOut(uint8_t *&out, size_t &outLeft) {
    auto give = [&](const uint8_t *data, size_t &at, size_t size) {
      const size_t n = std::min(size - at, outLeft);
      std::memcpy(out, data + at, n);
      out += n, outLeft -= n, at += n;
    };
    give(resolved_.data(), resolvedAt_, resolved_.size());
    give(current_.bytes.data(), bytesAt_, current_.bytes.size());
  }

  // ---- the rest through zlib ----

  std::optional<DecodeStatus> startTail(const uint8_t *&in, size_t &inLeft, bool inputEnds,
                                        uint8_t *&out, size_t &outLeft) {
    stopWorkers();
    counts_->zlibTail = true;
    const uint64_t chunkBits = uint64_t{chunkSize_} * 8;
    const uint64_t from = position_ / chunkBits;
    std::vector<uint8_t> held = joined(segmentsOf(from, UINT64_MAX - 1));
    held.resize(held.size() - kInflatePadding);
    const size_t byte = static_cast<size_t>((position_ - from * chunkBits) / 8);
    const unsigned skip = static_cast<unsigned>(position_ % 8);
    tail_ = std::make_unique<ZlibTail>(window_.data() + kInflateWindow - windowLength_,
                                       windowLength_, skip, byte < held.size() ? held[byte] : 0);
    tailInput_.assign(
        held.begin() + static_cast<ptrdiff_t>(std::min(held.size(), byte + (skip ? 1 : 0))),
        held.end());
    segments_.clear();
    return decodeTail(in, inLeft, inputEnds, out, outLeft);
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

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Chunk>> queue_;   // waiting for a worker
  std::deque<std::shared_ptr<Chunk>> chunks_;  // dispatched, not yet taken
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  uint64_t dispatched_ = 0;

  uint64_t nextEmit_ = 0;
  uint64_t position_ = 0;  // the bit the stream's next block starts at
  std::array<uint8_t, kInflateWindow> window_{};
  size_t windowLength_ = 0;
  std::vector<uint8_t> resolved_;
  size_t resolvedAt_ = 0;
  InflatedStretch current_;
  size_t bytesAt_ = 0;
  bool finished_ = false;

  std::unique_ptr<ZlibTail> tail_;
  std::vector<uint8_t> tailInput_;
  size_t tailAt_ = 0;
};

}  // namespace

uint64_t parallelInflateMemory(unsigned threads, size_t chunkSize) {
  // Per chunk in flight: two chunks of input for its trial, its output, and
  // the input segment it holds; one more of each for the chunk handed out.
  const uint64_t perChunk = 3 * uint64_t{chunkSize} + outputCapOf(chunkSize) + 2 * kInflateWindow;
  return (chunksInFlight(threads) + 1) * perChunk;
}

std::unique_ptr<Decoder> makeParallelInflateDecoder(unsigned threads, size_t chunkSize,
                                                    ParallelInflateCounts *counts) {
  return std::make_unique<ParallelInflateDecoder>(std::max(1u, threads), chunkSize, counts);
}

}  // namespace unzip32::codecs
