// Decoder for zip method 1, Shrink: LZW with codes of 9 to 13 bits whose size
// and partial clearing the compressor controls.
#pragma once

#include <cstdint>
#include <memory>

#include "Decoder.h"

namespace unzip32::codecs {

// The stream has no end marker: it ends once `uncompressedSize` bytes are out.
// Returns null when the decoder's memory (about 48 KiB) cannot be had.
std::unique_ptr<Decoder> makeShrinkDecoder(uint64_t uncompressedSize);

}  // namespace unzip32::codecs
