#include "decode/StoredRanges.h"

#include <algorithm>
#include <vector>

#include "decode/ParallelRuns.h"

namespace unzip32 {

namespace {

// Smaller entries are copied on one thread: starting threads would cost more
// than it saves.
constexpr uint64_t kRangesFrom = 32u << 20;
// Each run is read and written in buffers of this size, small enough to stay
// in the core's cache between the read and the write.
constexpr size_t kBufferSize = 256u << 10;
// Beyond four threads the file's own lock leaves nothing to gain.
constexpr unsigned kMostThreads = 4;

// Each run's bytes, as far as they go, from the archive at `dataOffset`
// to their place in the target.
RunWritten copyRun(const ArchiveFile &file, uint64_t dataOffset, uint64_t from, uint64_t to,
                   ByteSink &target, RunCounter &counter) {
  std::vector<uint8_t> buffer(kBufferSize);
  RunOutput output(target, from, counter);
  for (uint64_t at = from; at < to;) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(to - at, buffer.size()));
    file.readAt(dataOffset + at, buffer.data(), length);
    at += length;
    if (!output.put(buffer.data(), length)) break;
  }
  return output.written();
}

}  // namespace

bool copiesInRanges(uint64_t size, const ByteSink &target, unsigned threads) {
  return threads > 1 && size >= kRangesFrom && target.writesAtOffsets();
}

void copyInRanges(const ArchiveFile &file, uint64_t dataOffset, uint64_t size, CheckedSink &sink,
                  unsigned threads) {
  const unsigned runs = std::min(threads, kMostThreads);
  ByteSink &target = sink.target();
  writeRunsInParallel(runs, runs, sink, [&](size_t run, unsigned, RunCounter &counter) {
    const uint64_t from = size / runs * run;
    const uint64_t to = run + 1 == runs ? size : size / runs * (run + 1);
    return copyRun(file, dataOffset, from, to, target, counter);
  });
}

}  // namespace unzip32
