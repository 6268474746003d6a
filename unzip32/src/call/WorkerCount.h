// How many worker threads a call runs.
#pragma once

#include "UnZip32.h"

namespace unzip32 {

// Threads 1 runs everything on the calling thread (0 workers); 2 to 64 run
// that many workers; 0 runs a worker per core, at most 8, and none on a
// machine with one core.
unsigned workerCount(const DCL &options);

}  // namespace unzip32
