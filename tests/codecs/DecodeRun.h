// Drives a Decoder the way a caller does: input and output in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Decoder.h"

namespace codecs_test {

// Sizes of the pieces handed to the decoder; 0 means everything at once
// (output: as much room as the stream could need).
struct Chunking {
  size_t input = 0;
  size_t output = 0;
};

struct DecodeOutcome {
  unzip32::codecs::DecodeStatus status = unzip32::codecs::DecodeStatus::More;
  std::vector<uint8_t> output;
  size_t inputLeft = 0;  // input the decoder did not take
};

// Feeds `input` until the decoder stops, saying the input ends with its last
// piece. Records a test failure when the decoder writes outside the room it
// was given, returns More with both input and room left, or stalls.
DecodeOutcome decodeAll(unzip32::codecs::Decoder &decoder, const std::vector<uint8_t> &input,
                        Chunking chunking = {});

std::string statusName(unzip32::codecs::DecodeStatus status);

}  // namespace codecs_test
