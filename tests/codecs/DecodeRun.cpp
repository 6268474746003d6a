#include "DecodeRun.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace codecs_test {

using unzip32::codecs::DecodeStatus;

std::string statusName(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::More:
      return "More";
    case DecodeStatus::End:
      return "End";
    case DecodeStatus::Damaged:
      return "Damaged";
    case DecodeStatus::NoMemory:
      return "NoMemory";
  }
  return "unknown";
}

DecodeOutcome decodeAll(unzip32::codecs::Decoder &decoder, const std::vector<uint8_t> &input,
                        Chunking chunking) {
  constexpr size_t kGuard = 32;
  constexpr uint8_t kGuardByte = 0xA5;
  constexpr size_t kWholeOutput = size_t{1} << 20;
  const size_t room = chunking.output == 0 ? kWholeOutput : chunking.output;
  DecodeOutcome outcome;
  size_t offered = 0;  // input handed over so far
  size_t pending = 0;  // of that, what the decoder has not taken yet
  std::vector<uint8_t> buffer(room + kGuard);
  for (;;) {
    if (pending == 0 || chunking.input == 0) {
      const size_t piece = chunking.input == 0 ? input.size() - offered
                                               : std::min(chunking.input, input.size() - offered);
      offered += piece;
      pending += piece;
    }
    const bool inputEnds = offered == input.size();
    const uint8_t *in = input.data() + (offered - pending);
    size_t inLeft = pending;
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(room), buffer.end(), kGuardByte);
    uint8_t *out = buffer.data();
    size_t outLeft = room;
    outcome.status = decoder.decode(in, inLeft, inputEnds, out, outLeft);

    const size_t taken = pending - inLeft;
    const size_t made = room - outLeft;
    EXPECT_EQ(in, input.data() + (offered - pending) + taken) << "input pointer and count disagree";
    EXPECT_EQ(out, buffer.data() + made) << "output pointer and count disagree";
    if (!std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(room), buffer.end(),
                     [](uint8_t b) { return b == kGuardByte; })) {
      ADD_FAILURE() << "decoder wrote past the room it was given";
    }
    outcome.output.insert(outcome.output.end(), buffer.begin(),
                          buffer.begin() + static_cast<std::ptrdiff_t>(made));
    pending = inLeft;
    if (outcome.status != DecodeStatus::More) break;
    if (inLeft != 0 && outLeft != 0) {
      ADD_FAILURE() << "More with both input and room left";
      break;
    }
    if (taken == 0 && made == 0 && !(inLeft == 0 && !inputEnds)) {
      ADD_FAILURE() << "decoder made no progress";
      break;
    }
    if (outcome.output.size() > (size_t{256} << 20)) {
      ADD_FAILURE() << "decoder keeps writing";
      break;
    }
  }
  outcome.inputLeft = (input.size() - offered) + pending;
  return outcome;
}

}  // namespace codecs_test
