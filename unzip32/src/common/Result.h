// Result codes: their English messages and how two of them combine.
#pragma once

#include <cstdint>

namespace unzip32 {

const char *resultMessage(int32_t result);

// The worse of two results; codes are numbered from mild to severe.
inline int32_t worseResult(int32_t a, int32_t b) {
  return a > b ? a : b;
}

}  // namespace unzip32
