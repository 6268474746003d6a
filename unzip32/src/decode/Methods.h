// The compression methods the engine decodes: one row each, read wherever
// the method of an entry matters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/EntryInfo.h"
#include "codecs/Decoder.h"

namespace unzip32 {

constexpr uint16_t kStoredMethod = 0;
constexpr uint16_t kDeflateMethod = 8;
constexpr uint16_t kXzMethod = 95;

struct Method {
  uint16_t id;
  const char *name;  // as the listing shows it
  // The decoder for `entry`, held to `memoryLimit`, on up to `threads`
  // threads; null for Stored, whose bytes are copied as they are.
  std::unique_ptr<codecs::Decoder> (*makeDecoder)(const EntryInfo &entry, uint64_t memoryLimit,
                                                  unsigned threads);
  // The memory the stream that starts with `head` declares it needs; null
  // where a method's needs are small and fixed.
  uint64_t (*memoryNeed)(const uint8_t *head, size_t length);
  // A small entry is decoded in one piece in memory instead of streamed:
  // Stored, and deflate, which libdeflate decodes whole.
  bool decodedWhole;
  // Why the stream that starts with `head` is a variant of the method the
  // engine does not decode, or empty when it decodes it; null where it
  // decodes every variant.
  std::string (*refusal)(const uint8_t *head, size_t length);
  // The memory decoding `entry`, whose stream starts with `head`, on
  // `threads` threads takes beyond memoryNeed; null where a method decodes
  // on one. Methods without memoryNeed get no head (null, length 0).
  uint64_t (*parallelMemory)(const EntryInfo &entry, unsigned threads, const uint8_t *head,
                             size_t length) = nullptr;
};

// The method's row, or null when the engine does not decode it.
const Method *findMethod(uint16_t id);
// The method's row; raises UZ_UNSUPPORTED_METHOD when there is none.
const Method &supportedMethod(uint16_t id);
// The method's name as the format gives it, also for methods not decoded
// here; "unassigned" for numbers the format gives no method.
const char *methodName(uint16_t id);

}  // namespace unzip32
