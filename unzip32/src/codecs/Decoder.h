// The streaming interface every compression method's decoder offers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace unzip32::codecs {

enum class DecodeStatus {
  More,     // made what progress it could: give more input or more room
  End,      // the stream is complete; nothing more will be written
  Damaged,  // the data is not a valid stream of this method (or is truncated)
  NoMemory,
};

class Decoder {
 public:
  virtual ~Decoder() = default;

  // Decodes from [in, in + inLeft) into [out, out + outLeft), advancing both
  // pointers and shrinking both counts by what was used. `inputEnds` says the
  // caller has no input beyond this call's: a decoder that then cannot reach
  // its end returns Damaged rather than More.
  virtual DecodeStatus decode(const uint8_t *&in, size_t &inLeft, bool inputEnds, uint8_t *&out,
                              size_t &outLeft) = 0;

  // Whether decoding keeps threads of its own busy, which a thread writing
  // its output would compete with.
  virtual bool runsOnThreads() const { return false; }
};

}  // namespace unzip32::codecs
