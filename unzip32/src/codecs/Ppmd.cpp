// The model cannot stop in the middle of a symbol, so the decoder keeps the
// input in a buffer of its own and decodes a symbol only while the buffer
// holds the most one symbol may read, or the whole rest of the stream.

#include "Ppmd.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "PpmdModel.h"

namespace unzip32::codecs {

PpmdHeader readPpmdHeader(const uint8_t *head) {
  const unsigned bits = head[0] | unsigned{head[1]} << 8;
  return {(bits & 0xF) + 1, (((bits >> 4) & 0xFF) + 1) << 20, bits >> 12};
}

uint64_t ppmdMemoryNeed(const uint8_t *head, size_t length) {
  return length < kPpmdHeaderBytes ? 0 : readPpmdHeader(head).memoryBytes;
}

std::string ppmdRefusal(const uint8_t *head, size_t length) {
  if (length < kPpmdHeaderBytes) return {};
  const PpmdHeader header = readPpmdHeader(head);
  if (header.order < PpmdModel::kMinOrder)
    return "its PPMd model order is " + std::to_string(header.order) + ", below the lowest, " +
           std::to_string(PpmdModel::kMinOrder);
  if (header.restoration == 2)
    return "it uses PPMd's freeze restoration method (2), which this engine does not decode";
  if (header.restoration > 2)
    return "its PPMd restoration method " + std::to_string(header.restoration) +
           " is not defined (0 to 2 are)";
  return {};
}

namespace {

constexpr size_t kBufferSize = 64u << 10;

class PpmdDecoder final : public Decoder {
 public:
  PpmdDecoder(uint64_t uncompressedSize, uint64_t memoryLimit)
      : left_(uncompressedSize), memoryLimit_(memoryLimit), buffer_(kBufferSize) {}

  DecodeStatus decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                      size_t &outLeft) override;

 private:
  enum class State { Header, Symbols, EndMark, Done, Failed };

  DecodeStatus fail(DecodeStatus status) {
    state_ = State::Failed;
    return status;
  }
  size_t buffered() const { return end_ - start_; }
  // Whether the buffer holds enough to decode one more symbol.
  bool canDecode(bool allInput) const {
    return allInput || buffered() >= PpmdModel::kMaxInputPerSymbol;
  }
  DecodeStatus readHeader(bool allInput);
  void decodeSymbols(bool allInput, uint8_t *&out, size_t &outLeft);
  DecodeStatus readEndMark(bool allInput);

  uint64_t left_;  // bytes still to come out
  uint64_t memoryLimit_;
  State state_ = State::Header;
  PpmdModel model_;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0, end_ = 0;  // the input taken but not read, in buffer_
};

DecodeStatus PpmdDecoder::decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                                 size_t &outLeft) {
  size_t takenThisCall = 0;
  for (;;) {
    if (state_ == State::Failed) return DecodeStatus::Damaged;
    if (state_ == State::Done) break;

    if (start_ != 0 && end_ - start_ < kBufferSize / 2) {
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    const size_t take = std::min(inLeft, buffer_.size() - end_);
    std::memcpy(buffer_.data() + end_, in, take);
    end_ += take;
    in += take;
    inLeft -= take;
    takenThisCall += take;
    const bool allInput = inputEnds && inLeft == 0;

    const State before = state_;
    const size_t startBefore = start_;
    if (state_ == State::Header) {
      const DecodeStatus status = readHeader(allInput);
      if (status != DecodeStatus::More) return fail(status);
    }
    if (state_ == State::Symbols) decodeSymbols(allInput, out, outLeft);
    if (state_ == State::EndMark) {
      const DecodeStatus status = readEndMark(allInput);
      if (status != DecodeStatus::More) return fail(status);
    }
    if (state_ == State::Failed) return DecodeStatus::Damaged;
    if (state_ == State::Done) continue;
    if (state_ == State::Symbols && outLeft == 0) return DecodeStatus::More;
    // With the whole input at hand every step runs to its end or fails.
    if (inLeft == 0) return allInput ? fail(DecodeStatus::Damaged) : DecodeStatus::More;
    // Input is left only when the buffer was full, and a full buffer always
    // holds a symbol's worth, so the next round moves on.
    if (state_ == before && start_ == startBefore) return fail(DecodeStatus::Damaged);
  }
  // Hand back what the stream did not use, as far as it came from this call.
  const size_t unused = std::min(buffered(), takenThisCall);
  in -= unused;
  inLeft += unused;
  end_ -= unused;
  return DecodeStatus::End;
}

DecodeStatus PpmdDecoder::readHeader(bool allInput) {
  if (buffered() < kPpmdHeaderBytes + PpmdModel::kRangeStartBytes)
    return allInput ? DecodeStatus::Damaged : DecodeStatus::More;
  const uint8_t *head = buffer_.data() + start_;
  if (!ppmdRefusal(head, kPpmdHeaderBytes).empty()) return DecodeStatus::Damaged;
  const PpmdHeader header = readPpmdHeader(head);
  if (header.memoryBytes > memoryLimit_) return DecodeStatus::Damaged;
  if (!model_.allocate(header.memoryBytes)) return DecodeStatus::NoMemory;
  model_.start(header.order, static_cast<PpmdModel::Restoration>(header.restoration));
  model_.attach(head + kPpmdHeaderBytes, buffer_.data() + end_);
  if (!model_.startRange()) return DecodeStatus::Damaged;
  start_ = static_cast<size_t>(model_.next() - buffer_.data());
  state_ = State::Symbols;
  return DecodeStatus::More;
}

void PpmdDecoder::decodeSymbols(bool allInput, uint8_t *&out, size_t &outLeft) {
  const uint8_t *base = buffer_.data();
  model_.attach(base + start_, base + end_);
  while (left_ != 0 && outLeft != 0) {
    if (!allInput &&
        static_cast<size_t>(base + end_ - model_.next()) < PpmdModel::kMaxInputPerSymbol)
      break;
    const int symbol = model_.decodeSymbol();
    if (symbol < 0 || model_.overran()) {
      state_ = State::Failed;
      break;
    }
    *out++ = static_cast<uint8_t>(symbol);
    --outLeft;
    --left_;
  }
  start_ = static_cast<size_t>(model_.next() - base);
  if (state_ == State::Symbols && left_ == 0) state_ = State::EndMark;
}

DecodeStatus PpmdDecoder::readEndMark(bool allInput) {
  if (!canDecode(allInput)) return DecodeStatus::More;
  const uint8_t *base = buffer_.data();
  model_.attach(base + start_, base + end_);
  const int symbol = model_.decodeSymbol();
  start_ = static_cast<size_t>(model_.next() - base);
  if (symbol != PpmdModel::kEndMark || model_.overran() || !model_.endedCleanly())
    return DecodeStatus::Damaged;
  state_ = State::Done;
  return DecodeStatus::More;
}

}  // namespace

std::unique_ptr<Decoder> makePpmdDecoder(uint64_t uncompressedSize, uint64_t memoryLimit) {
  try {
    return std::make_unique<PpmdDecoder>(uncompressedSize, memoryLimit);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

}  // namespace unzip32::codecs
