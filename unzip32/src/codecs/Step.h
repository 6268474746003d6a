// What one step of a decoder's state machine achieved.
#pragma once

#include "Decoder.h"

namespace unzip32::codecs {

enum class Step {
  Continue,    // progress was made; run the next step
  NeedInput,   // the step needs bits the input does not hold yet
  NeedOutput,  // the output buffer is full
  Damaged,
  End,
};

// What decode() reports for the step that stopped the state machine.
inline DecodeStatus statusFor(Step step, bool inputEnds) {
  switch (step) {
    case Step::NeedInput:
      return inputEnds ? DecodeStatus::Damaged : DecodeStatus::More;
    case Step::End:
      return DecodeStatus::End;
    case Step::Damaged:
      return DecodeStatus::Damaged;
    case Step::Continue:
    case Step::NeedOutput:
      break;
  }
  return DecodeStatus::More;
}

// The answer of a prefix-code lookup on the bits buffered so far.
enum class Lookup { Found, NeedBits, Invalid };

// Where a lookup that found no symbol leaves the step.
inline Step stepForMissing(Lookup lookup) {
  return lookup == Lookup::NeedBits ? Step::NeedInput : Step::Damaged;
}

}  // namespace unzip32::codecs
