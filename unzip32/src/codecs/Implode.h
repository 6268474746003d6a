// Decoder for zip method 6, Implode: a 4 or 8 KiB sliding dictionary whose
// output is coded with two or three Shannon-Fano trees.
#pragma once

#include <cstdint>
#include <memory>

#include "Decoder.h"

namespace unzip32::codecs {

// Bit 1 of `generalPurposeFlags` selects the 8 KiB dictionary, bit 2 the
// literal tree. The stream has no end marker: it ends once `uncompressedSize`
// bytes are out. Returns null when the decoder's memory cannot be had.
std::unique_ptr<Decoder> makeImplodeDecoder(uint16_t generalPurposeFlags,
                                            uint64_t uncompressedSize);

}  // namespace unzip32::codecs
