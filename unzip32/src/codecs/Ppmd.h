// Decoder for zip method 98, PPMd variant I revision 1: a context model of
// order 2 to 16 whose predictions drive a range decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Decoder.h"

namespace unzip32::codecs {

// The two bytes that start the entry's data (16 bits, little endian): bits
// 0-3 the order less one, bits 4-11 the model's memory in MiB less one,
// bits 12-15 what to do when that memory is full.
struct PpmdHeader {
  unsigned order;
  uint32_t memoryBytes;
  unsigned restoration;  // 0 restart, 1 cut off, 2 freeze
};
constexpr size_t kPpmdHeaderBytes = 2;
PpmdHeader readPpmdHeader(const uint8_t *head);

// The model's memory the stream that starts with `head` declares; zero when
// the head is too short to tell.
uint64_t ppmdMemoryNeed(const uint8_t *head, size_t length);
// Why a stream with this header is not decoded here, or empty when it is:
// an order below 2, and restoration methods other than restart and cut off
// (7-Zip, the one writer at hand, writes neither, and no reader here could
// check a decoder of the freeze method).
std::string ppmdRefusal(const uint8_t *head, size_t length);

// The stream ends with an end mark after `uncompressedSize` bytes; one that
// ends elsewhere, or declares more model memory than `memoryLimit`, is
// Damaged. Returns null when the decoder's own memory cannot be had; the
// model's comes once the header is read (NoMemory if it cannot).
std::unique_ptr<Decoder> makePpmdDecoder(uint64_t uncompressedSize, uint64_t memoryLimit);

}  // namespace unzip32::codecs
