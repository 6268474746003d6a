#include "decode/DeflateRuns.h"

#include <optional>

#include "codecs/DeflateChunks.h"
#include "codecs/ParallelInflate.h"
#include "decode/Methods.h"
#include "decode/ParallelRuns.h"

namespace unzip32 {

bool triesDeflateRuns(const EntryInfo &entry, const ByteSink &target, unsigned threads) {
  return entry.method == kDeflateMethod &&
         codecs::inflatesInParallel(entry.compressedSize, threads) && target.writesAtOffsets();
}

bool decodeDeflateRuns(const ArchiveFile &file, uint64_t dataOffset, const EntryInfo &entry,
                       CheckedSink &sink, unsigned threads) {
  const codecs::DeflateReader read = [&file, dataOffset](uint64_t offset, uint8_t *data,
                                                         size_t length) {
    file.readAt(dataOffset + offset, data, length);
  };
  // A cancel is seen between the scan's chunks: admitting nothing asks.
  const std::optional<codecs::DeflateLayout> layout = codecs::readDeflateLayout(
      read, entry.compressedSize, entry.size, threads, [&sink] { sink.admit(0); });
  if (!layout) return false;
  ByteSink &target = sink.target();
  writeRunsInParallel(
      layout->runs.size(), threads, sink, [&](size_t index, unsigned, RunCounter &counter) {
        const codecs::DeflateRun &run = layout->runs[index];
        RunOutput output(target, run.outputOffset, counter);
        return output.decoded(codecs::decodeDeflateRun(
            run, entry.compressedSize, read,
            [&](const uint8_t *data, size_t length) { return output.put(data, length); }));
      });
  return true;
}

}  // namespace unzip32
