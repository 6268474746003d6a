// How many worker threads a call runs, and how many of them one entry's
// decoder may use.
#pragma once

#include <cstddef>

#include "UnZip32.h"

namespace unzip32 {

// Threads 1 runs everything on the calling thread (0 workers); 2 to 64 run
// that many workers; 0 runs a worker per core, at most 16, and none on a
// machine with one core.
unsigned workerCount(const DCL &options);

// The workers a call of `entries` entries starts of the `workers` it may:
// no more than it has entries, and none for a single one. Starting and
// ending a thread costs more than a small entry takes to write.
unsigned workersForEntries(unsigned workers, size_t entries);

// The threads one entry's decoder may use when the call has `workers`: all
// of them when Threads names a number, at most 8 when it is 0.
unsigned entryThreadCount(const DCL &options, unsigned workers);

}  // namespace unzip32
