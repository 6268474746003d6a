// Copying a large stored entry on several threads: its bytes are cut into one
// run for each thread, and each thread reads, checks and writes its own at
// its place in the file, so reading the archive, the CRC and the kernel's
// copy into the file run on several cores at once. The calling thread copies
// a run too, and counts the bytes of all of them, so the progress, a cancel
// and a stop on a full disk are seen where they are for every other entry.
#pragma once

#include <cstdint>

#include "archive/ArchiveFile.h"
#include "decode/ByteSinks.h"
#include "decode/EntryData.h"

namespace unzip32 {

// Whether a stored entry of `size` bytes is copied in runs into `target`
// when up to `threads` threads may work on it.
bool copiesInRanges(uint64_t size, const ByteSink &target, unsigned threads);

// Copies the `size` bytes at `dataOffset` into the sink's target at their
// offsets, admitting them to `sink` as they are written and handing it
// their CRC-32 at the end. Raises what a read or a write raised, or what
// admitting raised (a cancel); every thread it started has stopped by then.
void copyInRanges(const ArchiveFile &file, uint64_t dataOffset, uint64_t size, CheckedSink &sink,
                  unsigned threads);

}  // namespace unzip32
