// Decoding a large xz entry whose stream has several blocks on several
// threads: its index gives where each block is and where its output goes,
// so each thread decodes whole blocks and writes them at their place in
// the file. Each thread holds one block's dictionary and two small buffers,
// where a decoder that hands its output over in order holds every block in
// flight whole.
#pragma once

#include <cstdint>

#include "archive/ArchiveFile.h"
#include "archive/EntryInfo.h"
#include "decode/ByteSinks.h"
#include "decode/EntryData.h"

namespace unzip32 {

// Whether an xz entry is worth trying block by block into `target` with up
// to `threads` threads.
bool triesXzBlockRuns(const EntryInfo &entry, const ByteSink &target, unsigned threads);

// Decodes the entry's blocks, whose data is at `dataOffset`, into the sink's
// target at their offsets, admitting the bytes to `sink` as they are written
// and handing it their CRC-32. False, with nothing read past the stream's
// ends and nothing written, when the stream is not one this reads (one
// stream of several blocks that fills the entry, with an index that agrees);
// the stream decoder then decodes it. Raises UZ_BAD_DATA for a damaged
// block, and what a read, a write or admitting raised.
bool decodeXzBlockRuns(const ArchiveFile &file, uint64_t dataOffset, const EntryInfo &entry,
                       CheckedSink &sink, unsigned threads);

}  // namespace unzip32
