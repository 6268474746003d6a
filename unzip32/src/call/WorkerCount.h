// How many worker threads a call runs, and how many of them one entry's
// decoder may use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "UnZip32.h"

namespace unzip32 {

// Threads 1 runs everything on the calling thread (0 workers); 2 to 64 run
// that many workers; 0 runs a worker per core, at most 16, and none on a
// machine with one core.
unsigned workerCount(const DCL &options);

// The workers a call starts for an archive of `entries` entries that
// decode to `bytes`: never more than there are entries, and when Threads
// leaves the number to the engine, none for one entry or a few small ones,
// which take less time than handing them to threads and waiting for them.
unsigned workersForArchive(const DCL &options, size_t entries, uint64_t bytes);

// The threads one entry's decoder may use when the call has `workers`: all
// of them when Threads names a number, at most 8 when it is 0.
unsigned entryThreadCount(const DCL &options, unsigned workers);

}  // namespace unzip32
