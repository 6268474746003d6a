// Codes 0 to 255 stand for themselves, 256 escapes a control code (1: codes
// grow by one bit; 2: free every entry no other entry extends), and each code
// from 257 on is an earlier code's string plus one byte. After every data code
// but the first, the decoder adds the previous code's string extended by the
// first byte of the current one, in the lowest free entry. A code naming the
// entry about to be added is the previous string plus its own first byte.

#include "Shrink.h"

#include <algorithm>
#include <new>
#include <vector>

#include "BitReader.h"
#include "OutputSpan.h"
#include "RunSteps.h"
#include "Step.h"

namespace unzip32::codecs {
namespace {

constexpr unsigned kFirstCodeSize = 9;
constexpr unsigned kLastCodeSize = 13;
constexpr uint32_t kTableSize = 1u << kLastCodeSize;
constexpr uint32_t kEscape = 256;
constexpr uint32_t kFirstEntry = 257;
constexpr uint32_t kGrowCode = 1;
constexpr uint32_t kPartialClearCode = 2;
constexpr uint32_t kNoCode = kTableSize;

// Longer than any string the table can spell, so walking further means the
// entries form a loop.
constexpr size_t kStringCapacity = kTableSize + 1;

class ShrinkDecoder final : public Decoder {
 public:
  explicit ShrinkDecoder(uint64_t uncompressedSize)
      : left_(uncompressedSize),
        prefix_(kTableSize, 0),
        suffix_(kTableSize, 0),
        inUse_(kTableSize, 0),
        extended_(kTableSize, 0),
        string_(kStringCapacity, 0) {}

  DecodeStatus decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                      size_t &outLeft) override;

 private:
  enum class State { Code, Control, Write, Done, Failed };

  Step run();
  Step readCode();
  Step readControl();
  Step writeString();
  bool spell(uint32_t code, size_t end);
  void add(uint32_t prefix, uint8_t suffix);
  void clearLeaves();
  void findFreeEntry(uint32_t from);

  uint64_t left_;  // bytes still to come out
  BitReader reader_;
  OutputSpan out_;
  State state_ = State::Code;
  unsigned codeSize_ = kFirstCodeSize;
  uint32_t previous_ = kNoCode;
  uint32_t freeEntry_ = kFirstEntry;   // lowest free entry, or kNoCode when full
  uint32_t entriesEnd_ = kFirstEntry;  // no entry at or above this was ever used

  std::vector<uint16_t> prefix_;
  std::vector<uint8_t> suffix_;
  std::vector<uint8_t> inUse_;
  std::vector<uint8_t> extended_;  // scratch for clearLeaves()

  // The string being written, in string_[stringStart_, kStringCapacity).
  std::vector<uint8_t> string_;
  size_t stringStart_ = kStringCapacity;
};

DecodeStatus ShrinkDecoder::decode(const uint8_t *&in, size_t &inLeft, bool inputEnds,
                                   uint8_t *&out, size_t &outLeft) {
  const DecodeStatus status =
      runSteps(reader_, out_, in, inLeft, inputEnds, out, outLeft, [this] { return run(); });
  if (status == DecodeStatus::Damaged) state_ = State::Failed;
  return status;
}

Step ShrinkDecoder::run() {
  Step step = Step::Continue;
  while (step == Step::Continue) {
    if (left_ == 0 && state_ != State::Failed) state_ = State::Done;
    switch (state_) {
      case State::Code:
        step = readCode();
        break;
      case State::Control:
        step = readControl();
        break;
      case State::Write:
        step = writeString();
        break;
      case State::Done:
        return Step::End;
      case State::Failed:
        return Step::Damaged;
    }
  }
  return step;
}

Step ShrinkDecoder::readCode() {
  if (!reader_.fill(codeSize_)) return Step::NeedInput;
  const uint32_t code = reader_.bitsAt(0, codeSize_);
  reader_.consume(codeSize_);
  if (code == kEscape) {
    state_ = State::Control;
    return Step::Continue;
  }
  if (code < kEscape || inUse_[code]) {
    if (!spell(code, kStringCapacity)) return Step::Damaged;
  } else if (previous_ != kNoCode && code == freeEntry_) {
    if (!spell(previous_, kStringCapacity - 1)) return Step::Damaged;
    string_[kStringCapacity - 1] = string_[stringStart_];
  } else {
    return Step::Damaged;
  }
  if (previous_ != kNoCode) add(previous_, string_[stringStart_]);
  previous_ = code;
  state_ = State::Write;
  return Step::Continue;
}

Step ShrinkDecoder::readControl() {
  if (!reader_.fill(codeSize_)) return Step::NeedInput;
  const uint32_t control = reader_.bitsAt(0, codeSize_);
  reader_.consume(codeSize_);
  if (control == kGrowCode) {
    if (codeSize_ == kLastCodeSize) return Step::Damaged;
    ++codeSize_;
  } else if (control == kPartialClearCode) {
    clearLeaves();
  } else {
    return Step::Damaged;
  }
  state_ = State::Code;
  return Step::Continue;
}

Step ShrinkDecoder::writeString() {
  while (stringStart_ < kStringCapacity && left_ != 0) {
    if (out_.left == 0) return Step::NeedOutput;
    out_.put(string_[stringStart_++]);
    --left_;
  }
  // A string running past the declared size is cut there: the size decides
  // where the data ends.
  state_ = State::Code;
  return Step::Continue;
}

// Writes the string of `code` so that it ends just before string_[end].
bool ShrinkDecoder::spell(uint32_t code, size_t end) {
  size_t start = end;
  while (code >= kFirstEntry) {
    if (start == 0) return false;
    string_[--start] = suffix_[code];
    code = prefix_[code];
  }
  if (start == 0) return false;
  string_[--start] = static_cast<uint8_t>(code);
  stringStart_ = start;
  return true;
}

void ShrinkDecoder::add(uint32_t prefix, uint8_t suffix) {
  if (freeEntry_ == kNoCode) return;
  prefix_[freeEntry_] = static_cast<uint16_t>(prefix);
  suffix_[freeEntry_] = suffix;
  inUse_[freeEntry_] = 1;
  entriesEnd_ = std::max(entriesEnd_, freeEntry_ + 1);
  findFreeEntry(freeEntry_ + 1);
}

void ShrinkDecoder::clearLeaves() {
  std::fill(extended_.begin() + kFirstEntry, extended_.begin() + entriesEnd_, 0);
  for (uint32_t code = kFirstEntry; code < entriesEnd_; ++code) {
    if (inUse_[code] && prefix_[code] >= kFirstEntry) extended_[prefix_[code]] = 1;
  }
  for (uint32_t code = kFirstEntry; code < entriesEnd_; ++code) {
    if (!extended_[code]) inUse_[code] = 0;
  }
  findFreeEntry(kFirstEntry);
}

void ShrinkDecoder::findFreeEntry(uint32_t from) {
  freeEntry_ = from;
  while (freeEntry_ < kTableSize && inUse_[freeEntry_]) ++freeEntry_;
  if (freeEntry_ == kTableSize) freeEntry_ = kNoCode;
}

}  // namespace

std::unique_ptr<Decoder> makeShrinkDecoder(uint64_t uncompressedSize) {
  try {
    return std::make_unique<ShrinkDecoder>(uncompressedSize);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

}  // namespace unzip32::codecs
