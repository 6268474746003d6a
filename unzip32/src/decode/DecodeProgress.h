// Where decoding counts the bytes it produces and learns whether to go on.
#pragma once

#include <cstdint>

namespace unzip32 {

class DecodeProgress {
 public:
  // Counts decoded bytes; raises (an EngineError) when decoding is to stop.
  virtual void count(uint64_t bytes) = 0;
  // Raises when work on the entry is to stop, as count() does.
  virtual void check() const = 0;
  // Counts the bytes of an entry that is not decoded; never raises.
  virtual void skip(uint64_t bytes) = 0;

 protected:
  ~DecodeProgress() = default;
};

}  // namespace unzip32
