// Deflate64 is deflate (RFC 1951) with three changes: the window is 64 KiB,
// distance codes 30 and 31 reach 32769 to 65536 bytes back, and length code
// 285 means a length of 3 plus 16 extra bits instead of the fixed 258.

#include "Deflate64.h"

#include <array>
#include <new>

#include "BitReader.h"
#include "HuffmanCode.h"
#include "OutputSpan.h"
#include "RunSteps.h"
#include "Step.h"
#include "Window.h"

namespace unzip32::codecs {
namespace {

constexpr size_t kWindowSize = 64 * 1024;
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kFirstLengthSymbol = 257;
constexpr unsigned kLastLengthSymbol = 285;
constexpr unsigned kFixedLiteralLengthSymbols = 288;
constexpr unsigned kMaxLiteralLengthSymbols = 286;
constexpr unsigned kDistanceSymbols = 32;
constexpr unsigned kCodeLengthSymbols = 19;

// Bits a step buffers before decoding a symbol: the longest walk through a
// code (one that finds no symbol runs to the longest length any code may
// have, code-length codes included) plus the symbol's extra bits.
constexpr unsigned kLengthStepBits = HuffmanCode::kMaxLength + 16;
constexpr unsigned kDistanceStepBits = HuffmanCode::kMaxLength + 14;
constexpr unsigned kCodeLengthStepBits = HuffmanCode::kMaxLength + 7;

struct BaseAndExtra {
  uint32_t base;
  uint8_t extraBits;
};

constexpr std::array<BaseAndExtra, kLastLengthSymbol - kFirstLengthSymbol + 1> kLengths = {{
    {3, 0},  {4, 0},  {5, 0},  {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},  {11, 1}, {13, 1},
    {15, 1}, {17, 1}, {19, 2}, {23, 2},  {27, 2},  {31, 2},  {35, 3},  {43, 3},  {51, 3}, {59, 3},
    {67, 4}, {83, 4}, {99, 4}, {115, 4}, {131, 5}, {163, 5}, {195, 5}, {227, 5}, {3, 16},
}};

constexpr std::array<BaseAndExtra, kDistanceSymbols> kDistances = {{
    {1, 0},      {2, 0},      {3, 0},      {4, 0},      {5, 1},     {7, 1},     {9, 2},
    {13, 2},     {17, 3},     {25, 3},     {33, 4},     {49, 4},    {65, 5},    {97, 5},
    {129, 6},    {193, 6},    {257, 7},    {385, 7},    {513, 8},   {769, 8},   {1025, 9},
    {1537, 9},   {2049, 10},  {3073, 10},  {4097, 11},  {6145, 11}, {8193, 12}, {12289, 12},
    {16385, 13}, {24577, 13}, {32769, 14}, {49153, 14},
}};

// The order in which a dynamic block lists the code lengths of its code-length code.
constexpr std::array<uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

class Deflate64Decoder final : public Decoder {
 public:
  Deflate64Decoder() : window_(kWindowSize) {}

  DecodeStatus decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                      size_t &outLeft) override;

 private:
  enum class State {
    BlockHeader,
    StoredHeader,
    StoredCopy,
    TableSizes,
    CodeLengthCode,
    CodeLengths,
    Symbol,
    Distance,
    Copy,
    Done,
    Failed,
  };

  Step run();
  Step readBlockHeader();
  Step readStoredHeader();
  Step copyStored();
  Step readTableSizes();
  Step readCodeLengthCode();
  Step readCodeLengths();
  Step decodeSymbol();
  Step decodeDistance();
  Step copyMatch();
  void useFixedCodes();
  Step endOfBlock();

  void emit(uint8_t byte) {
    window_.put(byte);
    out_.put(byte);
  }

  BitReader reader_;
  OutputSpan out_;
  Window window_;
  State state_ = State::BlockHeader;
  bool finalBlock_ = false;

  HuffmanCode literalLength_;
  HuffmanCode distance_;
  HuffmanCode codeLength_;

  // Dynamic block header being read.
  unsigned literalLengthCount_ = 0;
  unsigned distanceCount_ = 0;
  unsigned codeLengthCount_ = 0;
  unsigned lengthsRead_ = 0;
  std::array<uint8_t, kCodeLengthSymbols> codeLengthLengths_{};
  std::array<uint8_t, kMaxLiteralLengthSymbols + kDistanceSymbols> lengths_{};

  uint32_t storedLeft_ = 0;
  uint32_t matchLength_ = 0;
  uint32_t matchDistance_ = 0;
};

DecodeStatus Deflate64Decoder::decode(const uint8_t *&in, size_t &inLeft, bool inputEnds,
                                      uint8_t *&out, size_t &outLeft) {
  const DecodeStatus status =
      runSteps(reader_, out_, in, inLeft, inputEnds, out, outLeft, [this] { return run(); });
  if (status == DecodeStatus::Damaged) state_ = State::Failed;
  return status;
}

Step Deflate64Decoder::run() {
  Step step = Step::Continue;
  while (step == Step::Continue) {
    switch (state_) {
      case State::BlockHeader:
        step = readBlockHeader();
        break;
      case State::StoredHeader:
        step = readStoredHeader();
        break;
      case State::StoredCopy:
        step = copyStored();
        break;
      case State::TableSizes:
        step = readTableSizes();
        break;
      case State::CodeLengthCode:
        step = readCodeLengthCode();
        break;
      case State::CodeLengths:
        step = readCodeLengths();
        break;
      case State::Symbol:
        step = decodeSymbol();
        break;
      case State::Distance:
        step = decodeDistance();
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

Step Deflate64Decoder::readBlockHeader() {
  if (!reader_.fill(3)) return Step::NeedInput;
  finalBlock_ = reader_.bitsAt(0, 1) != 0;
  const uint32_t type = reader_.bitsAt(1, 2);
  reader_.consume(3);
  switch (type) {
    case 0:
      state_ = State::StoredHeader;
      return Step::Continue;
    case 1:
      useFixedCodes();
      state_ = State::Symbol;
      return Step::Continue;
    case 2:
      state_ = State::TableSizes;
      return Step::Continue;
    default:
      return Step::Damaged;
  }
}

Step Deflate64Decoder::readStoredHeader() {
  reader_.alignToByte();
  if (!reader_.fill(32)) return Step::NeedInput;
  const uint32_t length = reader_.bitsAt(0, 16);
  const uint32_t complement = reader_.bitsAt(16, 16);
  if ((length ^ complement) != 0xFFFF) return Step::Damaged;
  reader_.consume(32);
  storedLeft_ = length;
  state_ = State::StoredCopy;
  return Step::Continue;
}

Step Deflate64Decoder::copyStored() {
  while (storedLeft_ != 0) {
    if (out_.left == 0) return Step::NeedOutput;
    uint8_t byte;
    if (!reader_.takeByte(byte)) return Step::NeedInput;
    emit(byte);
    --storedLeft_;
  }
  return endOfBlock();
}

Step Deflate64Decoder::endOfBlock() {
  state_ = finalBlock_ ? State::Done : State::BlockHeader;
  return Step::Continue;
}

void Deflate64Decoder::useFixedCodes() {
  std::array<uint8_t, kFixedLiteralLengthSymbols> lengths{};
  for (unsigned s = 0; s < kFixedLiteralLengthSymbols; ++s) {
    lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  }
  literalLength_.build(lengths.data(), kFixedLiteralLengthSymbols);
  lengths.fill(5);
  distance_.build(lengths.data(), kDistanceSymbols);
}

Step Deflate64Decoder::readTableSizes() {
  if (!reader_.fill(14)) return Step::NeedInput;
  literalLengthCount_ = reader_.bitsAt(0, 5) + 257;
  distanceCount_ = reader_.bitsAt(5, 5) + 1;
  codeLengthCount_ = reader_.bitsAt(10, 4) + 4;
  reader_.consume(14);
  if (literalLengthCount_ > kMaxLiteralLengthSymbols) return Step::Damaged;
  codeLengthLengths_.fill(0);
  lengthsRead_ = 0;
  state_ = State::CodeLengthCode;
  return Step::Continue;
}

Step Deflate64Decoder::readCodeLengthCode() {
  while (lengthsRead_ < codeLengthCount_) {
    if (!reader_.fill(3)) return Step::NeedInput;
    codeLengthLengths_[kCodeLengthOrder[lengthsRead_++]] =
        static_cast<uint8_t>(reader_.bitsAt(0, 3));
    reader_.consume(3);
  }
  if (!codeLength_.build(codeLengthLengths_.data(), kCodeLengthSymbols) || codeLength_.empty()) {
    return Step::Damaged;
  }
  lengthsRead_ = 0;
  state_ = State::CodeLengths;
  return Step::Continue;
}

Step Deflate64Decoder::readCodeLengths() {
  const unsigned total = literalLengthCount_ + distanceCount_;
  while (lengthsRead_ < total) {
    reader_.fill(kCodeLengthStepBits);
    unsigned symbol = 0;
    unsigned length = 0;
    if (const Lookup found =
            codeLength_.decode(reader_.bits(), reader_.available(), symbol, length);
        found != Lookup::Found)
      return stepForMissing(found);
    if (symbol < 16) {
      reader_.consume(length);
      lengths_[lengthsRead_++] = static_cast<uint8_t>(symbol);
      continue;
    }
    // 16 repeats the previous length 3 to 6 times; 17 and 18 give runs of zeros.
    const unsigned extraBits = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
    const unsigned base = symbol == 18 ? 11 : 3;
    if (reader_.available() < length + extraBits) return Step::NeedInput;
    const unsigned repeat = base + reader_.bitsAt(length, extraBits);
    if (symbol == 16 && lengthsRead_ == 0) return Step::Damaged;
    if (lengthsRead_ + repeat > total) return Step::Damaged;
    const uint8_t value = symbol == 16 ? lengths_[lengthsRead_ - 1] : 0;
    reader_.consume(length + extraBits);
    for (unsigned i = 0; i < repeat; ++i) lengths_[lengthsRead_++] = value;
  }
  // A block that cannot end is no block.
  if (lengths_[kEndOfBlock] == 0) return Step::Damaged;
  if (!literalLength_.build(lengths_.data(), literalLengthCount_) ||
      !distance_.build(lengths_.data() + literalLengthCount_, distanceCount_)) {
    return Step::Damaged;
  }
  state_ = State::Symbol;
  return Step::Continue;
}

Step Deflate64Decoder::decodeSymbol() {
  for (;;) {
    reader_.fill(kLengthStepBits);
    unsigned symbol = 0;
    unsigned length = 0;
    if (const Lookup found =
            literalLength_.decode(reader_.bits(), reader_.available(), symbol, length);
        found != Lookup::Found)
      return stepForMissing(found);
    if (symbol < kEndOfBlock) {
      if (out_.left == 0) return Step::NeedOutput;
      reader_.consume(length);
      emit(static_cast<uint8_t>(symbol));
      continue;
    }
    if (symbol == kEndOfBlock) {
      reader_.consume(length);
      return endOfBlock();
    }
    if (symbol > kLastLengthSymbol) return Step::Damaged;
    const BaseAndExtra &code = kLengths[symbol - kFirstLengthSymbol];
    if (reader_.available() < length + code.extraBits) return Step::NeedInput;
    matchLength_ = code.base + reader_.bitsAt(length, code.extraBits);
    reader_.consume(length + code.extraBits);
    state_ = State::Distance;
    return Step::Continue;
  }
}

Step Deflate64Decoder::decodeDistance() {
  if (distance_.empty()) return Step::Damaged;
  reader_.fill(kDistanceStepBits);
  unsigned symbol = 0;
  unsigned length = 0;
  if (const Lookup found = distance_.decode(reader_.bits(), reader_.available(), symbol, length);
      found != Lookup::Found)
    return stepForMissing(found);
  const BaseAndExtra &code = kDistances[symbol];
  if (reader_.available() < length + code.extraBits) return Step::NeedInput;
  const uint32_t distance = code.base + reader_.bitsAt(length, code.extraBits);
  if (distance > window_.written()) return Step::Damaged;
  reader_.consume(length + code.extraBits);
  matchDistance_ = distance;
  state_ = State::Copy;
  return Step::Continue;
}

Step Deflate64Decoder::copyMatch() {
  while (matchLength_ != 0) {
    if (out_.left == 0) return Step::NeedOutput;
    emit(window_.back(matchDistance_));
    --matchLength_;
  }
  state_ = State::Symbol;
  return Step::Continue;
}

}  // namespace

std::unique_ptr<Decoder> makeDeflate64Decoder() {
  try {
    return std::make_unique<Deflate64Decoder>();
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

}  // namespace unzip32::codecs
