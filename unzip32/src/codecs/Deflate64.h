// Decoder for zip method 9, Deflate64: deflate with a 64 KiB window.
#pragma once

#include <memory>

#include "Decoder.h"

namespace unzip32::codecs {

// Returns null when the decoder's memory (about 80 KiB) cannot be had.
std::unique_ptr<Decoder> makeDeflate64Decoder();

}  // namespace unzip32::codecs
