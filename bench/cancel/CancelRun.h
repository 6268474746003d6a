// One engine call stopped from another thread, as the program's Cancel button
// stops a batch: the button's thread sets an atomic flag and the progress
// function, which the engine calls on the calling thread, answers it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace bench {

struct CancelFigures {
  int32_t result = -1;
  bool requested = false;        // false: the call returned before the cancel was due
  bool answered = false;         // a progress call saw the flag and answered with a cancel
  double callSeconds = 0;        // the whole call
  double latencySeconds = 0;     // from setting the flag to the call's return
  double seenSeconds = 0;        // from setting the flag to the progress call that answered it
  double largestGapSeconds = 0;  // longest wait for a progress call, from the call's start on
  std::uint64_t progressCalls = 0;
  std::uint64_t bytesDone = 0;  // as the last progress call said
  std::uint64_t bytesTotal = 0;
};

// Extracts archive into dest, which must exist, with the program's options
// (every option 0 but RestorePermissions, a worker per core, no callbacks)
// and sets the cancel flag `after` the call started.
CancelFigures runCancelled(const std::string &archive, const std::string &dest,
                           std::chrono::duration<double> after);

}  // namespace bench
