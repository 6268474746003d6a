// Decoding a large deflate entry on several threads, each writing its runs
// at their place in the file: a scan of the stream finds where the runs
// start and the window before each (codecs/DeflateChunks). Each thread
// holds two chunks of input and small buffers, where a decoder that hands
// its output over in order holds every chunk in flight whole.
#pragma once

#include <cstdint>

#include "archive/ArchiveFile.h"
#include "archive/EntryInfo.h"
#include "decode/ByteSinks.h"
#include "decode/EntryData.h"

namespace unzip32 {

// Whether a deflate entry is worth decoding in runs into `target` with up
// to `threads` threads.
bool triesDeflateRuns(const EntryInfo &entry, const ByteSink &target, unsigned threads);

// Decodes the entry, whose data is at `dataOffset`, in runs into the sink's
// target at their offsets, admitting the bytes to `sink` as they are
// written and handing it their CRC-32. False, with nothing written, when
// the scan does not take the stream (see readDeflateLayout); the stream
// decoder then decodes it. Raises UZ_BAD_DATA for a run ISA-L finds
// damaged, and what a read, a write or admitting raised.
bool decodeDeflateRuns(const ArchiveFile &file, uint64_t dataOffset, const EntryInfo &entry,
                       CheckedSink &sink, unsigned threads);

}  // namespace unzip32
