// The stream opens with its trees: the literal tree (256 symbols) if present,
// then the length tree and the distance tree (64 symbols each). A tree is a
// byte giving the number of bytes that follow, less one; each of those gives a
// run of symbols (high nibble: count - 1) sharing a code length (low nibble:
// length - 1). The coded data follows: a 1 bit and a literal, or a 0 bit, the
// low 6 (4 KiB) or 7 (8 KiB) distance bits, the coded upper 6 distance bits
// and a coded length, with 8 more bits when the length code is the last one.
// Matches reaching before the start of the data read zeros.

#include "Implode.h"

#include <algorithm>
#include <array>
#include <new>

#include "BitReader.h"
#include "OutputSpan.h"
#include "RunSteps.h"
#include "ShannonFanoCode.h"
#include "Step.h"
#include "Window.h"

namespace unzip32::codecs {
namespace {

constexpr uint16_t kBigDictionaryFlag = 1u << 1;
constexpr uint16_t kLiteralTreeFlag = 1u << 2;
constexpr unsigned kLiteralSymbols = 256;
constexpr unsigned kLengthDistanceSymbols = 64;
constexpr unsigned kLongLengthSymbol = 63;  // followed by 8 more length bits

// The longest steps: flag, low distance bits and distance code; length code
// and its extra byte.
constexpr unsigned kItemStepBits = 1 + 7 + ShannonFanoCode::kMaxLength;
constexpr unsigned kLengthStepBits = ShannonFanoCode::kMaxLength + 8;

enum class Tree { Literal, Length, Distance };

class ImplodeDecoder final : public Decoder {
 public:
  ImplodeDecoder(uint16_t flags, uint64_t uncompressedSize)
      : lowDistanceBits_((flags & kBigDictionaryFlag) != 0 ? 7 : 6),
        literalTree_((flags & kLiteralTreeFlag) != 0),
        minimumMatch_(literalTree_ ? 3 : 2),
        window_(size_t{1} << (lowDistanceBits_ + 6)),
        left_(uncompressedSize),
        tree_(literalTree_ ? Tree::Literal : Tree::Length) {}

  DecodeStatus decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                      size_t &outLeft) override;

 private:
  enum class State { TreeSize, TreeRuns, Item, MatchLength, Copy, Done, Failed };

  Step run();
  Step readTreeSize();
  Step readTreeRuns();
  Step decodeItem();
  Step decodeMatchLength();
  Step copyMatch();

  unsigned symbolsOf(Tree tree) const {
    return tree == Tree::Literal ? kLiteralSymbols : kLengthDistanceSymbols;
  }
  ShannonFanoCode &codeOf(Tree tree) {
    return tree == Tree::Literal ? literal_ : tree == Tree::Length ? length_ : distance_;
  }
  void emit(uint8_t byte) {
    window_.put(byte);
    out_.put(byte);
    --left_;
  }

  const unsigned lowDistanceBits_;
  const bool literalTree_;
  const unsigned minimumMatch_;
  BitReader reader_;
  OutputSpan out_;
  Window window_;
  uint64_t left_;  // bytes still to come out
  State state_ = State::TreeSize;

  // Tree being read.
  Tree tree_;
  unsigned treeBytesLeft_ = 0;
  unsigned lengthsRead_ = 0;
  std::array<uint8_t, kLiteralSymbols> lengths_{};

  ShannonFanoCode literal_;
  ShannonFanoCode length_;
  ShannonFanoCode distance_;

  uint32_t matchDistance_ = 0;
  uint32_t matchLength_ = 0;
};

DecodeStatus ImplodeDecoder::decode(const uint8_t *&in, size_t &inLeft, bool inputEnds,
                                    uint8_t *&out, size_t &outLeft) {
  const DecodeStatus status =
      runSteps(reader_, out_, in, inLeft, inputEnds, out, outLeft, [this] { return run(); });
  if (status == DecodeStatus::Damaged) state_ = State::Failed;
  return status;
}

Step ImplodeDecoder::run() {
  Step step = Step::Continue;
  while (step == Step::Continue) {
    if (left_ == 0 && state_ != State::Failed) state_ = State::Done;
    switch (state_) {
      case State::TreeSize:
        step = readTreeSize();
        break;
      case State::TreeRuns:
        step = readTreeRuns();
        break;
      case State::Item:
        step = decodeItem();
        break;
      case State::MatchLength:
        step = decodeMatchLength();
        break;
      case State::Copy:
        step = copyMatch();
        break;
      case State::Done:
        return Step::End;
      case State::Failed:
        return Step::Damaged;
    }
  }
  return step;
}

Step ImplodeDecoder::readTreeSize() {
  if (!reader_.fill(8)) return Step::NeedInput;
  treeBytesLeft_ = reader_.bitsAt(0, 8) + 1;
  reader_.consume(8);
  lengthsRead_ = 0;
  state_ = State::TreeRuns;
  return Step::Continue;
}

Step ImplodeDecoder::readTreeRuns() {
  const unsigned symbols = symbolsOf(tree_);
  while (treeBytesLeft_ != 0) {
    if (!reader_.fill(8)) return Step::NeedInput;
    const uint32_t run = reader_.bitsAt(0, 8);
    reader_.consume(8);
    --treeBytesLeft_;
    const unsigned count = (run >> 4) + 1;
    const uint8_t length = static_cast<uint8_t>((run & 0x0F) + 1);
    if (lengthsRead_ + count > symbols) return Step::Damaged;
    std::fill_n(lengths_.begin() + lengthsRead_, count, length);
    lengthsRead_ += count;
  }
  if (lengthsRead_ != symbols || !codeOf(tree_).build(lengths_.data(), symbols)) {
    return Step::Damaged;
  }
  if (tree_ == Tree::Distance) {
    state_ = State::Item;
  } else {
    tree_ = tree_ == Tree::Literal ? Tree::Length : Tree::Distance;
    state_ = State::TreeSize;
  }
  return Step::Continue;
}

Step ImplodeDecoder::decodeItem() {
  for (;;) {
    if (left_ == 0) return Step::Continue;
    reader_.fill(kItemStepBits);
    if (reader_.available() < 1) return Step::NeedInput;
    const bool isLiteral = reader_.bitsAt(0, 1) != 0;
    unsigned symbol = 0;
    unsigned length = 0;
    if (isLiteral) {
      if (out_.left == 0) return Step::NeedOutput;
      if (literalTree_) {
        if (const Lookup found =
                literal_.decode(reader_.bits() >> 1, reader_.available() - 1, symbol, length);
            found != Lookup::Found)
          return stepForMissing(found);
      } else {
        if (reader_.available() < 9) return Step::NeedInput;
        symbol = reader_.bitsAt(1, 8);
        length = 8;
      }
      reader_.consume(1 + length);
      emit(static_cast<uint8_t>(symbol));
      continue;
    }
    const unsigned codeOffset = 1 + lowDistanceBits_;
    if (reader_.available() < codeOffset) return Step::NeedInput;
    const uint32_t low = reader_.bitsAt(1, lowDistanceBits_);
    if (const Lookup found = distance_.decode(reader_.bits() >> codeOffset,
                                              reader_.available() - codeOffset, symbol, length);
        found != Lookup::Found)
      return stepForMissing(found);
    reader_.consume(codeOffset + length);
    matchDistance_ = ((symbol << lowDistanceBits_) | low) + 1;
    state_ = State::MatchLength;
    return Step::Continue;
  }
}

Step ImplodeDecoder::decodeMatchLength() {
  reader_.fill(kLengthStepBits);
  unsigned symbol = 0;
  unsigned length = 0;
  if (const Lookup found = length_.decode(reader_.bits(), reader_.available(), symbol, length);
      found != Lookup::Found)
    return stepForMissing(found);
  uint32_t matchLength = symbol + minimumMatch_;
  if (symbol == kLongLengthSymbol) {
    if (reader_.available() < length + 8) return Step::NeedInput;
    matchLength += reader_.bitsAt(length, 8);
    length += 8;
  }
  reader_.consume(length);
  // A match running past the declared size is cut there: the size decides
  // where the data ends.
  matchLength_ = static_cast<uint32_t>(std::min<uint64_t>(matchLength, left_));
  state_ = State::Copy;
  return Step::Continue;
}

Step ImplodeDecoder::copyMatch() {
  while (matchLength_ != 0) {
    if (out_.left == 0) return Step::NeedOutput;
    emit(window_.back(matchDistance_));
    --matchLength_;
  }
  state_ = State::Item;
  return Step::Continue;
}

}  // namespace

std::unique_ptr<Decoder> makeImplodeDecoder(uint16_t generalPurposeFlags,
                                            uint64_t uncompressedSize) {
  try {
    return std::make_unique<ImplodeDecoder>(generalPurposeFlags, uncompressedSize);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

}  // namespace unzip32::codecs
