// Writing one entry's bytes on several threads at once: the work is cut
// into runs, each of which a thread produces and writes at its offsets in
// the file. The calling thread works on runs too and counts the bytes of
// all of them, so the progress, a cancel and a stop on a full disk are seen
// where they are for every other entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "codecs/Decoder.h"
#include "decode/EntryData.h"

namespace unzip32 {

// What one run wrote: its bytes' CRC-32 and how many there were.
struct RunWritten {
  uint32_t crc = 0;
  uint64_t length = 0;
};

// Handed to a run: counts its bytes as they are written.
class RunCounter {
 public:
  virtual ~RunCounter() = default;
  // Counts `length` more bytes written; false once the runs are to stop,
  // when the run returns what it has.
  virtual bool wrote(size_t length) = 0;
};

// One run's bytes, written piece after piece at their place in `target`
// from `offset` on, counted and added to the run's CRC.
class RunOutput {
 public:
  RunOutput(ByteSink &target, uint64_t offset, RunCounter &counter)
      : target_(target), offset_(offset), counter_(counter) {}
  // Writes the next piece; false once the runs are to stop.
  bool put(const uint8_t *data, size_t length);
  const RunWritten &written() const { return written_; }
  // What the run wrote, once the decoder that made it returned `status`;
  // raises UZ_NO_MEMORY or UZ_BAD_DATA for one that ran out of memory or
  // found its data damaged.
  RunWritten decoded(codecs::DecodeStatus status) const;

 private:
  ByteSink &target_;
  const uint64_t offset_;
  RunCounter &counter_;
  RunWritten written_;
};

// Produces run `run` on thread `worker` (0 is the calling thread; each
// worker runs one run at a time, so it may keep state of its own).
using RunJob = std::function<RunWritten(size_t run, unsigned worker, RunCounter &counter)>;

// Produces runs 0 to `runs` - 1 on up to `threads` threads, the calling
// thread among them, admitting their bytes to `sink` as they are written
// and handing it the CRC-32 of all of them, in the runs' order, at the end.
// Raises what a run raised, or what admitting raised (a cancel); every
// thread it started has stopped by then. A thread that cannot be started
// (the system's limit) leaves its runs to the others.
void writeRunsInParallel(size_t runs, unsigned threads, CheckedSink &sink, const RunJob &job);

}  // namespace unzip32
