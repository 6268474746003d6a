/*
 * Maps an entry's numeric compression method to what is needed to decode it, or at least to name
 * it. One table holds a row of function pointers for each decodable method, and a second holds
 * bare names for methods that are only recognised. Lookups scan the first table by id; the raising
 * lookup builds on the one that returns null, and takes the name in its message from both tables.
 * Both tables are constant, so returned pointers and references stay valid while the program runs.
 */
#include "decode/Methods.h"

#include <string>

#include "UnZip32.h"
#include "codecs/Deflate64.h"
#include "codecs/Implode.h"
#include "codecs/LibraryDecoders.h"
#include "codecs/ParallelBzip2.h"
#include "codecs/ParallelInflate.h"
#include "codecs/Ppmd.h"
#include "codecs/Shrink.h"
#include "common/EngineError.h"

namespace unzip32 {

namespace {

// Rows are filled by position in the order Method declares its fields, and a row that ends early
// leaves parallelMemory null. The lambdas must capture nothing, or they would not convert to plain
// function pointers.
const Method kMethods[] = {
    {kStoredMethod, "Stored", nullptr, nullptr, true, nullptr},
    {1, "Shrunk",
     [](const EntryInfo &entry, uint64_t, unsigned) {
       return codecs::makeShrinkDecoder(entry.size);
     },
     nullptr, false, nullptr},
    {6, "Imploded",
     [](const EntryInfo &entry, uint64_t, unsigned) {
       // The format records an imploded stream's window size and tree count in the entry's flags,
       // so they go along with the size.
       return codecs::makeImplodeDecoder(entry.flags, entry.size);
     },
     nullptr, false, nullptr},
    // A large entry decodes on several threads.
    {kDeflateMethod, "Deflated",
     [](const EntryInfo &entry, uint64_t, unsigned threads) {
       return codecs::inflatesInParallel(entry.compressedSize, threads)
                  ? codecs::makeParallelInflateDecoder(threads)
                  : codecs::makeInflateDecoder();
     },
     nullptr, true, nullptr,
     [](const EntryInfo &entry, unsigned threads, const uint8_t *, size_t) -> uint64_t {
       // Must test the same condition as makeDecoder above, or the memory charged would not match
       // the decoder made.
       return codecs::inflatesInParallel(entry.compressedSize, threads)
                  ? codecs::parallelInflateMemory(threads)
                  : 0;
     }},
    {9, "Deflate64",
     [](const EntryInfo &, uint64_t, unsigned) { return codecs::makeDeflate64Decoder(); }, nullptr,
     false, nullptr},
    // A large entry decodes its blocks in parallel.
    {12, "BZip2",
     [](const EntryInfo &entry, uint64_t, unsigned threads) {
       return codecs::makeBzip2Decoder(entry.compressedSize, threads);
     },
     nullptr, false, nullptr,
     [](const EntryInfo &entry, unsigned, const uint8_t *head, size_t length) {
       return codecs::bzip2ParallelMemory(head, length, entry.compressedSize);
     }},
    // Flag bit 1 says the LZMA stream ends with an end marker.
    {14, "LZMA",
     [](const EntryInfo &entry, uint64_t limit, unsigned) {
       // Flags 0x0802 give true here, 0x0808 false.
       return codecs::makeLzmaDecoder(entry.size, (entry.flags & 0x2) != 0, limit);
     },
     codecs::lzmaMemoryNeed, false, nullptr},
    {93, "Zstandard",
     [](const EntryInfo &, uint64_t limit, unsigned) { return codecs::makeZstdDecoder(limit); },
     codecs::zstdMemoryNeed, false, nullptr},
    // A stream of several blocks whose headers give their sizes (as
    // multi-threaded encoders write them) decodes its blocks in parallel.
    {kXzMethod, "XZ",
     [](const EntryInfo &, uint64_t limit, unsigned threads) {
       return codecs::makeXzDecoder(limit, threads);
     },
     codecs::xzMemoryNeed, false, nullptr,
     [](const EntryInfo &, unsigned threads, const uint8_t *head, size_t length) {
       return codecs::xzParallelMemory(head, length, threads);
     }},
    // The model's memory, up to 256 MiB, is what the stream's header declares.
    {98, "PPMd",
     [](const EntryInfo &entry, uint64_t limit, unsigned) {
       return codecs::makePpmdDecoder(entry.size, limit);
     },
     codecs::ppmdMemoryNeed, false, codecs::ppmdRefusal},
};

// The names the format gives the methods not decoded here, for messages
// and the listing.
struct MethodName {
  uint16_t id;
  const char *name;
};
// An id listed in kMethods as well would show that row's name, since methodName looks there first.
const MethodName kOtherMethods[] = {
    {2, "Reduced, factor 1"},
    {3, "Reduced, factor 2"},
    {4, "Reduced, factor 3"},
    {5, "Reduced, factor 4"},
    {7, "Tokenizing"},
    {10, "PKWARE DCL Implode"},
    {16, "IBM z/OS CMPSC"},
    {18, "IBM TERSE"},
    {19, "IBM LZ77 z"},
    {20, "Zstandard, withdrawn number"},
    {94, "MP3"},
    {96, "JPEG"},
    {97, "WavPack"},
    {99, "AES"},
};

}  // namespace

const Method *findMethod(uint16_t id) {
  for (const Method &method : kMethods)
    if (method.id == id) return &method;
  return nullptr;
}

const Method &supportedMethod(uint16_t id) {
  if (const Method *method = findMethod(id)) return *method;
  // Method 99, for example, reads "compression method 99 (AES) is not supported".
  throw EngineError(UZ_UNSUPPORTED_METHOD, "compression method " + std::to_string(id) + " (" +
                                               methodName(id) + ") is not supported");
}

// Never returns null: 8 gives "Deflated", 2 gives "Reduced, factor 1", and 15, in neither table,
// "unassigned".
const char *methodName(uint16_t id) {
  if (const Method *method = findMethod(id)) return method->name;
  for (const MethodName &other : kOtherMethods)
    if (other.id == id) return other.name;
  return "unassigned";
}

}  // namespace unzip32
